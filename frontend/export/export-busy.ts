// The busy state of the export controls while a run works: the export button is
// disabled and relabelled, the confirm buttons are disabled; Cancel stays as it is.
import { EXPORTING_LABEL } from './export-plan';

/** What the busy state touches of a button (an HTMLButtonElement satisfies it). */
interface ExportButtonLike {
  disabled: boolean;
  textContent: string | null;
}

export interface ExportButtons {
  readonly exportButton: ExportButtonLike | null;
  readonly confirmSeparateExportButton: ExportButtonLike | null;
  readonly confirmCombinedExportButton: ExportButtonLike | null;
  readonly confirmMergedExportButton?: ExportButtonLike | null;
}

export interface ExportBusyState {
  /** Disables the controls; the export button's label is remembered by the first of overlapping runs. */
  enter(buttons: ExportButtons): void;
  /** Restores the controls once the last overlapping run has ended. */
  leave(buttons: ExportButtons): void;
  readonly busy: boolean;
}

/**
 * Runs can only overlap when started from code (the page's buttons are disabled
 * meanwhile); counting them keeps a later run from remembering "Exporting..." as
 * the label to restore.
 */
export function createExportBusyState(): ExportBusyState {
  let runs = 0;
  let rememberedLabel: string | null = null;
  return {
    enter(buttons) {
      const { exportButton, confirmSeparateExportButton, confirmCombinedExportButton, confirmMergedExportButton } = buttons;
      if (runs === 0) rememberedLabel = exportButton ? exportButton.textContent : null;
      runs++;
      if (exportButton) {
        exportButton.disabled = true;
        exportButton.textContent = EXPORTING_LABEL;
      }
      if (confirmSeparateExportButton) confirmSeparateExportButton.disabled = true;
      if (confirmCombinedExportButton) confirmCombinedExportButton.disabled = true;
      if (confirmMergedExportButton) confirmMergedExportButton.disabled = true;
    },
    leave(buttons) {
      if (runs === 0) return;
      runs--;
      if (runs > 0) return;
      const { exportButton, confirmSeparateExportButton, confirmCombinedExportButton, confirmMergedExportButton } = buttons;
      if (exportButton) {
        exportButton.disabled = false;
        exportButton.textContent = rememberedLabel;
      }
      if (confirmSeparateExportButton) confirmSeparateExportButton.disabled = false;
      if (confirmCombinedExportButton) confirmCombinedExportButton.disabled = false;
      if (confirmMergedExportButton) confirmMergedExportButton.disabled = false;
      rememberedLabel = null;
    },
    get busy() {
      return runs > 0;
    },
  };
}
