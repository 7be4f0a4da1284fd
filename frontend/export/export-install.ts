// Hands the export's operations to the page shell, which calls them from the
// export button and the dialog's buttons.
import { registerShellOperations } from '../shell/shell-operations';
import { closeExportDialog, openExportDialog } from './export-dialog';
import { runStlExport } from './export-run';

export function installExport(): void {
  registerShellOperations({ openExportDialog, closeExportDialog, runStlExport });
}
