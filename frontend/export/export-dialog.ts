// The export dialog: checked and filled anew at every opening; it keeps no state
// of its own (the button that closes it gives the run its mode).
import { pageElements } from '../shell/page-elements';
import { setStatus } from '../shell/status';
import { computeExportBase } from './export-names';
import { checkExportSelection, downloadSummary, plannedFileList } from './export-plan';
import { currentExportScene } from './export-scene';

/** Opens the dialog with the planned file names, or writes why there is nothing to export. */
export function openExportDialog(): void {
  const scene = currentExportScene();
  const selection = checkExportSelection(scene);
  if (!selection.ok) {
    setStatus(selection.message);
    return;
  }
  const { exportConfirmModal, exportConfirmFiles, exportConfirmZipName } = pageElements;
  const base = computeExportBase(scene);
  if (exportConfirmFiles) exportConfirmFiles.textContent = plannedFileList(selection.selected, base);
  if (exportConfirmZipName) exportConfirmZipName.textContent = downloadSummary(selection.selected.length);
  exportConfirmModal?.classList.add('show');
}

export function closeExportDialog(): void {
  pageElements.exportConfirmModal?.classList.remove('show');
}
