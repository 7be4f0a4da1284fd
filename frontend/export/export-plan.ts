// What an export will do and say: the checks before it, the texts of the dialog,
// the status messages of a run. No DOM, no scene access: everything comes in.
import type { ExportGroupLike } from './export-types';
import { exportObjectLabel, objectExportName, stlFileName } from './export-names';
import { MERGED_CHOICE_SENTENCE } from './merge-acceptance';

export const NO_MODEL_MESSAGE = 'No model to export.';
export const NOTHING_SELECTED_MESSAGE = 'Select at least one character or accessory to export.';
export const NOTHING_EXPORTABLE_MESSAGE = 'Nothing exportable was found in the selected objects.';
export const EXPORT_FAILED_MESSAGE = 'ERROR: STL export failed. Open the browser console for details.';
export const SINGLE_STL_MESSAGE = 'Exported 1 selected object as its own STL.';
/** What the export button reads while a run works. */
export const EXPORTING_LABEL = 'Exporting...';
const SINGLE_FILE_SUMMARY = 'Either option will download one STL file.';

/** What the checks before the dialog and the run read of the scene. */
export interface ExportSelectionSource {
  readonly modelGroup: unknown;
  readonly exportGroups: readonly ExportGroupLike[];
}

export type ExportSelection<G extends ExportGroupLike> =
  | { readonly ok: true; readonly selected: G[] }
  | { readonly ok: false; readonly message: string };

/** The groups ticked for export, in list order (visibility plays no part). */
function selectedExportGroups<G extends ExportGroupLike>(groups: readonly G[]): G[] {
  return groups.filter((group) => group.selected === true);
}

/** The ticked groups, or the status message that stops the dialog or the run. */
export function checkExportSelection<G extends ExportGroupLike>(
  source: ExportSelectionSource & { readonly exportGroups: readonly G[] },
): ExportSelection<G> {
  if (!source.modelGroup) return { ok: false, message: NO_MODEL_MESSAGE };
  const selected = selectedExportGroups(source.exportGroups);
  if (selected.length === 0) return { ok: false, message: NOTHING_SELECTED_MESSAGE };
  return { ok: true, selected };
}

/** The dialog's list: one "✓ " line per ticked group with its planned STL file name. */
export function plannedFileList(selected: readonly ExportGroupLike[], base: string): string {
  return selected
    .map((group) => '\u2713 ' + stlFileName(objectExportName(base, exportObjectLabel(group))))
    .join('\n');
}

/** The dialog's line on what the choices will download. */
export function downloadSummary(selectedCount: number): string {
  if (selectedCount > 1) {
    return (
      'Export Separate Models creates a ZIP with ' + selectedCount +
      ' STL files. Export Scene STL is the fast option that keeps the arranged shells in one file. ' +
      MERGED_CHOICE_SENTENCE
    );
  }
  return SINGLE_FILE_SUMMARY;
}

/** "combined": N counts every ticked group, also those that yielded nothing. */
export function combinedExportMessage(selectedCount: number): string {
  return (
    'Exported ' + selectedCount + ' selected object' + (selectedCount === 1 ? '' : 's') +
    ' together as one arranged scene STL.'
  );
}

/** "separate" with two or more files. */
export function zipExportMessage(fileCount: number): string {
  return 'Exported ' + fileCount + ' selected objects as separate STL files inside one ZIP.';
}
