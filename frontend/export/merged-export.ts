// The "merged" end of a scene export: the baked scene list is unioned into one
// solid and written alone; when the union fails, loses part of the scene or holds
// a volume that its inputs cannot make, the user chooses between the plain scene
// file and nothing.
import type { BufferGeometry } from 'three';
import { STL_MIME_TYPE, stlFileName } from './export-names';
import {
  MERGE_CANCELLED_MESSAGE,
  MERGE_CONFIRM_TEXT,
  MERGE_OVERLAY_TEXT,
  MERGE_START_DELAY_MS,
  MERGE_STATUS_MESSAGE,
  judgeMergedResult,
  judgeMergedSides,
  judgeMergedVolume,
  mergedExportMessage,
  mergedSceneExportName,
} from './merge-acceptance';
import { meshFacts, unionGeometries } from './scene-union';
import { writeBinaryStl } from './stl-writer';

/** The page facilities the merged export uses. */
export interface MergedExportEnvironment {
  setStatus(text: string): void;
  setLoadingOverlay(show: boolean, text?: string): void;
  /** Settles when the file is in the download folder, or rejects with the cause. */
  downloadBytes(bytes: Uint8Array<ArrayBuffer>, fileName: string, mimeType: string): Promise<void> | void;
  /** Resolves after `ms` milliseconds, giving the page's event loop its turns. */
  wait(ms: number): Promise<void>;
  /** The system's confirmation dialog: true when the user accepts. */
  confirm(text: string): boolean;
  /** Where a failed or rejected union is reported (the console). */
  reportMergeFailure(error: unknown): void;
}

/** A union that ran but was not kept; its message is the rule's reason. */
class MergeRejectedError extends Error {
  override name = 'MergeRejectedError';
}

/**
 * Unions the scene list and downloads the merged file. Resolves true when the
 * run is over (merged file downloaded, or the fallback declined) and false when
 * the user asked for the plain scene file instead. The scene list is only read.
 */
export async function exportMergedScene(
  sceneList: readonly BufferGeometry[],
  base: string,
  selectedCount: number,
  env: MergedExportEnvironment,
): Promise<boolean> {
  env.setLoadingOverlay(true, MERGE_OVERLAY_TEXT);
  env.setStatus(MERGE_STATUS_MESSAGE);
  let merged: BufferGeometry | null = null;
  let failure: unknown = null;
  try {
    await env.wait(MERGE_START_DELAY_MS);
    const union = await unionGeometries(sceneList, () => env.wait(0));
    merged = union?.geometry ?? null;
    // A double-sided source keeps each surface once in the union: its twins count once.
    const verdict = judgeMergedResult(meshFacts(sceneList, union?.twins), merged ? meshFacts([merged]) : null);
    if (!verdict.kept) throw new MergeRejectedError(verdict.reason);
    for (const check of [judgeMergedSides(union!.wrongSide), judgeMergedVolume(union!.inputVolumes, union!.volume)]) {
      if (!check.kept) throw new MergeRejectedError(check.reason);
    }
  } catch (error) {
    failure = error;
  } finally {
    env.setLoadingOverlay(false);
  }

  if (failure === null && merged) {
    const name = mergedSceneExportName(base);
    let bytes: Uint8Array<ArrayBuffer>;
    try {
      bytes = writeBinaryStl([merged], name);
    } finally {
      merged.dispose();
    }
    await env.downloadBytes(bytes, stlFileName(name), STL_MIME_TYPE);
    env.setStatus(mergedExportMessage(selectedCount));
    return true;
  }

  merged?.dispose();
  env.reportMergeFailure(failure);
  if (env.confirm(MERGE_CONFIRM_TEXT)) return false;
  env.setStatus(MERGE_CANCELLED_MESSAGE);
  return true;
}
