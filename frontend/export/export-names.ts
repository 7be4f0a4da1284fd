// The names of what an export writes: the base taken from the scene, each
// object's label, the STL and ZIP file names, and distinct names for the
// entries of one archive.
import type { ExportGroupLike } from './export-types';

export const FILE_NAME_PREFIX = 'Quillmoor3D_';
const MULTI_MODEL_EXPORT_BASE = 'Quillmoor3D_Scene';
const DEFAULT_OBJECT_LABEL = 'Object';
const STL_EXTENSION = '.stl';
export const STL_MIME_TYPE = 'model/stl';

/** What the export base is computed from: the model list and the scene's file name. */
export interface ExportBaseSource {
  readonly modelRecords: { readonly length: number };
  readonly exportBaseName: string;
}

const MODEL_EXTENSION = /\.(?:glb|gltf|fbx|qm3d)$/i;
const STL_ENDING = /\.stl$/i;

/** Every UTF-16 code unit other than A–Z, a–z, 0–9, "_" and "-" becomes one "_". */
export function sanitizeExportName(text: string): string {
  return String(text ?? '').replace(/[^A-Za-z0-9_-]/g, '_');
}

/** "Quillmoor3D_Scene" for several models, else the scene's file name without its model extension. */
export function computeExportBase(source: ExportBaseSource): string {
  if (source.modelRecords.length > 1) return MULTI_MODEL_EXPORT_BASE;
  return sanitizeExportName(String(source.exportBaseName ?? '').replace(MODEL_EXTENSION, ''));
}

/** The group's export label, else its name, sanitised; never empty. */
export function exportObjectLabel(group: Pick<ExportGroupLike, 'exportLabel' | 'name'>): string {
  const label = sanitizeExportName(group.exportLabel || group.name || '');
  return label || DEFAULT_OBJECT_LABEL;
}

/** One object's STL name without extension (also its header name). */
export function objectExportName(base: string, objectLabel: string): string {
  return FILE_NAME_PREFIX + base + '_' + objectLabel;
}

/** The whole scene's STL name without extension. */
export function sceneExportName(base: string): string {
  return FILE_NAME_PREFIX + base + '_Complete_Scene';
}

export function stlFileName(exportName: string): string {
  return exportName + STL_EXTENSION;
}

/** The ZIP of several objects' STL files. */
export function zipFileName(base: string): string {
  return FILE_NAME_PREFIX + base + '_Selected_STLs.zip';
}

/**
 * Entry names for a ZIP, one per file name, in order: a name already used by an
 * earlier entry gets "_2", "_3", ... before its ".stl" ending. Names are compared
 * without regard to letter case, so that the files stay apart when the archive
 * is unpacked on a file system that ignores case.
 */
export function distinctEntryNames(fileNames: readonly string[]): string[] {
  const used = new Set<string>();
  const names: string[] = [];
  for (const fileName of fileNames) {
    let name = fileName;
    if (used.has(name.toLowerCase())) {
      const ending = STL_ENDING.test(fileName) ? fileName.slice(-STL_EXTENSION.length) : STL_EXTENSION;
      const stem = STL_ENDING.test(fileName) ? fileName.slice(0, -STL_EXTENSION.length) : fileName;
      for (let n = 2; used.has(name.toLowerCase()); n++) name = stem + '_' + n + ending;
    }
    used.add(name.toLowerCase());
    names.push(name);
  }
  return names;
}
