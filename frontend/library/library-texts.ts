// Texts that the library overlay and its cards show.
import type { ModelEntry } from './library-types';

const NO_FOLDER_TEXT = 'No models folder selected.';
export const NO_MODELS_FOUND_TEXT = 'No .qm3d files found in that folder.';
export const BUILDING_THUMBNAILS_TEXT = 'Building thumbnails…';
export const ADDING_MODELS_TEXT = 'Adding models…';
export const LOADING_THUMBNAIL_TEXT = 'Loading…';
export const PREVIEW_UNAVAILABLE_TEXT = 'Preview unavailable';
export const SELECT_MODEL_TITLE = 'Select this model';
export const ADD_FAILED_PREFIX = 'Could not add one of the selected models: ';
export const NO_HOST_BRIDGE_TEXT =
  'The desktop host is not available, so the models folder cannot be read. Open the library in Quillmoor3D Desktop Poser.';

/** The card's name line: the file name with one ".qm3d" ending (any letter case) removed. */
export function cardDisplayName(name: string): string {
  return /\.qm3d$/i.test(name) ? name.slice(0, -'.qm3d'.length) : name;
}

/** The card's path line: the relative path, or the full file name when there is none. */
export function cardPathText(entry: Pick<ModelEntry, 'name' | 'relative_path'>): string {
  return typeof entry.relative_path === 'string' && entry.relative_path !== '' ? entry.relative_path : entry.name;
}

/** "1 model", "0 models", "12 models". */
export function modelCountText(count: number): string {
  return `${count} ${count === 1 ? 'model' : 'models'}`;
}

export function addSelectedLabel(selectedCount: number): string {
  return `Add Selected to Scene (${selectedCount})`;
}

export function folderBarText(folder: string): string {
  return folder === '' ? NO_FOLDER_TEXT : `Models: ${folder}`;
}

/** The last piece of a path split at every "/" and "\\"; a path without either is its own file name. */
export function fileNameOfPath(path: string): string {
  const pieces = path.split(/[/\\]/);
  return pieces[pieces.length - 1] ?? path;
}

/**
 * A failure as the user reads it: a host rejection is already its text; an
 * error shows as "TypeName: message".
 */
export function failureText(failure: unknown): string {
  try {
    return String(failure);
  } catch {
    return Object.prototype.toString.call(failure);
  }
}
