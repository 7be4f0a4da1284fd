// The export run: bakes the ticked export groups in their current pose, writes
// them as binary STL (one file per object, a ZIP of several, or one file of the
// whole arranged scene) and hands the result to the download. Every outcome ends
// in the status line once the download has ended; the run never rejects.
import type { BufferGeometry } from 'three';
import type { ExportMode } from '../shell/shell-operations';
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
import { bakeExportGroup } from './posed-bake';
import { stlTriangleCount, writeBinaryStl } from './stl-writer';
import { buildStlZip } from './stl-zip';

export type { ExportMode };

/** The page facilities a run uses; the page's own unless a test supplies others. */
export interface ExportRunEnvironment {
  scene(): ExportScene;
  buttons(): ExportButtons;
  setStatus(text: string): void;
  setLoadingOverlay(show: boolean): void;
  /** Settles when the file is in the download folder, or rejects with the cause. */
  downloadBytes(bytes: Uint8Array<ArrayBuffer>, fileName: string, mimeType: string): Promise<void> | void;
  downloadBlob(blob: Blob, fileName: string): Promise<void> | void;
  /** Where a failure's error goes (the console's error output). */
  reportError(error: unknown): void;
}

export const pageExportEnvironment: ExportRunEnvironment = {
  scene: currentExportScene,
  buttons: () => pageElements,
  setStatus,
  setLoadingOverlay: (show) => setLoadingOverlay(show),
  downloadBytes,
  downloadBlob,
  reportError: (error) => console.error('STL export failed:', error),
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
  // A third mode, "merged", is not offered: it would run as "combined" up to the
  // scene file (see exportCombined) and union the scene list there.
  if (mode !== 'separate' && mode !== 'combined') throw new Error(`Unknown STL export mode "${String(mode)}"`);

  // Every skeleton and every QM3D base mesh in the current pose.
  scene.modelGroup?.updateMatrixWorld(true);
  scene.sceneRig?.update();

  const base = computeExportBase(scene);
  if (mode === 'combined') await exportCombined(base, selected, env);
  else await exportSeparate(base, selected, env);
}

/** One STL of every ticked object in its arranged place. */
async function exportCombined(base: string, selected: readonly ExportGroupLike[], env: ExportRunEnvironment): Promise<void> {
  const sceneList: BufferGeometry[] = [];
  try {
    for (const group of selected) sceneList.push(...bakeWithTriangles(group));
    if (sceneList.length === 0) {
      env.setStatus(NOTHING_EXPORTABLE_MESSAGE);
      return;
    }
    // ("merged" would try its boolean union of sceneList here, before the scene file.)
    const name = sceneExportName(base);
    const bytes = writeBinaryStl(sceneList, name);
    releaseGeometries(sceneList);
    await env.downloadBytes(bytes, stlFileName(name), STL_MIME_TYPE);
    env.setStatus(combinedExportMessage(selected.length));
  } finally {
    releaseGeometries(sceneList);
  }
}

/** One STL per ticked object that yields triangles: that file alone, or a ZIP of them. */
async function exportSeparate(base: string, selected: readonly ExportGroupLike[], env: ExportRunEnvironment): Promise<void> {
  const files: ExportFile[] = [];
  for (const group of selected) {
    const geometries = bakeWithTriangles(group);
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

/**
 * The group's baked geometries that hold at least one whole triangle. A mesh
 * without triangles would only make an empty STL file, so such geometries are
 * released at once and a group of nothing but them yields nothing.
 */
function bakeWithTriangles(group: ExportGroupLike): BufferGeometry[] {
  const baked = bakeExportGroup(group);
  const kept = baked.filter((geometry) => stlTriangleCount(geometry) > 0);
  if (kept.length !== baked.length) releaseGeometries(baked.filter((geometry) => !kept.includes(geometry)));
  return kept;
}

/** Disposes and forgets the geometries (the list is emptied, so a second call does nothing). */
function releaseGeometries(geometries: BufferGeometry[]): void {
  for (const geometry of geometries.splice(0)) geometry.dispose();
}
