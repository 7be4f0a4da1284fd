// The export run: bakes the ticked export groups in their current pose, writes
// them as binary STL (one file per object, a ZIP of several, one file of the
// whole arranged scene, or that scene unioned into one solid) and hands the
// result to the download. Every outcome ends in the status line once the
// download has ended; the run never rejects.
import type { BufferGeometry } from 'three';
import type { ExportMode } from '../shell/control-operations';
import { pageElements } from '../shell/page-elements';
import { setLoadingOverlay, setStatus } from '../shell/status';
import { createExportBusyState, type ExportButtons } from './export-busy';
import {
  STL_MIME_TYPE,
  computeExportBase,
  exportObjectLabel,
  objectExportName,
  sceneExportName,
  stlFileName,
  zipFileName,
} from './export-names';
import {
  EXPORT_FAILED_MESSAGE,
  NOTHING_EXPORTABLE_MESSAGE,
  SINGLE_STL_MESSAGE,
  checkExportSelection,
  combinedExportMessage,
  zipExportMessage,
} from './export-plan';
import { currentExportScene, type ExportScene } from './export-scene';
import type { ExportFile, ExportGroupLike } from './export-types';
import { downloadBlob, downloadBytes } from './download';
import { MERGE_FAILED_CONSOLE_PREFIX } from './merge-acceptance';
import { exportMergedScene, type MergedExportEnvironment } from './merged-export';
import { bakeExportGroup } from './posed-bake';
import { writeBinaryStl } from './stl-writer';
import { buildStlZip } from './stl-zip';

export type { ExportMode };

/** The page facilities a run uses; the page's own unless a test supplies others. */
export interface ExportRunEnvironment extends MergedExportEnvironment {
  scene(): ExportScene;
  buttons(): ExportButtons;
  /** Settles when the file is in the download folder, or rejects with the cause. */
  downloadBlob(blob: Blob, fileName: string): Promise<void> | void;
  /** Where a failure's error goes (the console's error output). */
  reportError(error: unknown): void;
}

const pageExportEnvironment: ExportRunEnvironment = {
  scene: currentExportScene,
  buttons: () => pageElements,
  setStatus,
  setLoadingOverlay: (show, text) => setLoadingOverlay(show, text),
  downloadBytes,
  downloadBlob,
  reportError: (error) => console.error('STL export failed:', error),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  confirm: (text) => window.confirm(text),
  reportMergeFailure: (error) => console.error(MERGE_FAILED_CONSOLE_PREFIX, error),
};

/** A run function over the given environment, with its own busy state. */
export function createStlExportRun(env: ExportRunEnvironment): (mode?: ExportMode) => Promise<void> {
  const busyState = createExportBusyState();

  return async function runStlExport(mode: ExportMode = 'separate'): Promise<void> {
    let scene: ExportScene;
    let selection: ReturnType<typeof checkExportSelection>;
    try {
      scene = env.scene();
      selection = checkExportSelection(scene);
    } catch (error) {
      env.reportError(error);
      env.setStatus(EXPORT_FAILED_MESSAGE);
      return;
    }
    if (!selection.ok) {
      env.setStatus(selection.message);
      return;
    }

    busyState.enter(env.buttons());
    try {
      await exportSelectedGroups(mode, scene, selection.selected, env);
    } catch (error) {
      env.reportError(error);
      env.setStatus(EXPORT_FAILED_MESSAGE);
    } finally {
      busyState.leave(env.buttons());
      env.setLoadingOverlay(false);
    }
  };
}

/** The page's export run (mode "separate" unless given). */
export const runStlExport = createStlExportRun(pageExportEnvironment);

async function exportSelectedGroups(
  mode: ExportMode,
  scene: ExportScene,
  selected: readonly ExportGroupLike[],
  env: ExportRunEnvironment,
): Promise<void> {
  if (mode !== 'separate' && mode !== 'combined' && mode !== 'merged') {
    throw new Error(`Unknown STL export mode "${String(mode)}"`);
  }

  // Every skeleton and every QM3D base mesh in the current pose.
  scene.modelGroup?.updateMatrixWorld(true);
  scene.sceneRig?.update();

  const base = computeExportBase(scene);
  if (mode === 'separate') await exportSeparate(base, selected, env);
  else await exportScene(mode, base, selected, env);
}

/**
 * One STL of every ticked object in its arranged place; "merged" first tries the
 * union of them all and falls back to this file only when the user agrees.
 */
async function exportScene(
  mode: 'combined' | 'merged',
  base: string,
  selected: readonly ExportGroupLike[],
  env: ExportRunEnvironment,
): Promise<void> {
  const sceneList: BufferGeometry[] = [];
  try {
    for (const group of selected) sceneList.push(...bakeExportGroup(group));
    if (sceneList.length === 0) {
      env.setStatus(NOTHING_EXPORTABLE_MESSAGE);
      return;
    }
    if (mode === 'merged' && (await exportMergedScene(sceneList, base, selected.length, env))) return;
    const name = sceneExportName(base);
    const bytes = writeBinaryStl(sceneList, name);
    releaseGeometries(sceneList);
    await env.downloadBytes(bytes, stlFileName(name), STL_MIME_TYPE);
    env.setStatus(combinedExportMessage(selected.length));
  } finally {
    releaseGeometries(sceneList);
  }
}

/**
 * One STL per ticked object that yields geometry (a geometry without a whole
 * triangle gives an 84-byte file of no triangles): that file alone, or a ZIP.
 */
async function exportSeparate(base: string, selected: readonly ExportGroupLike[], env: ExportRunEnvironment): Promise<void> {
  const files: ExportFile[] = [];
  for (const group of selected) {
    const geometries = bakeExportGroup(group);
    if (geometries.length === 0) continue;
    try {
      const name = objectExportName(base, exportObjectLabel(group));
      files.push({ fileName: stlFileName(name), bytes: writeBinaryStl(geometries, name) });
    } finally {
      releaseGeometries(geometries);
    }
  }

  if (files.length === 0) {
    env.setStatus(NOTHING_EXPORTABLE_MESSAGE);
  } else if (files.length === 1) {
    await env.downloadBytes(files[0].bytes, files[0].fileName, STL_MIME_TYPE);
    env.setStatus(SINGLE_STL_MESSAGE);
  } else {
    // The page stays live while the ZIP is compressed (and while a download is written).
    const zip = await buildStlZip(files);
    await env.downloadBlob(zip, zipFileName(base));
    env.setStatus(zipExportMessage(files.length));
  }
}

/** Disposes and forgets the geometries (the list is emptied, so a second call does nothing). */
function releaseGeometries(geometries: BufferGeometry[]): void {
  for (const geometry of geometries.splice(0)) geometry.dispose();
}
