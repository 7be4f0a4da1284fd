// The model link of the page address (query parameter `model`): which
// address to load, under which file name, or why not. Pure.
import { classifyModelLinkPath, type ModelFormat } from './model-formats';

/** Hosts a model link may come from, and the name the refusal message gives them. */
export interface ModelHostAllowList {
  hostNames: readonly string[];
  displayName: string;
}

export const allowedModelHosts: ModelHostAllowList = {
  hostNames: ['quillmoor3d.com', 'www.quillmoor3d.com', 'models.quillmoor3d.com'],
  displayName: 'Quillmoor3D',
};

const DEFAULT_LINK_FILE_NAME = 'model.glb';

export type ModelLink =
  | { kind: 'none' }
  | { kind: 'invalid'; error: unknown }
  | { kind: 'refused' }
  | { kind: 'load'; url: URL; fileName: string; format: ModelFormat };

/**
 * Reads the first `model` parameter of `search` against the page address.
 * An address that does not resolve, or whose last path segment is not valid
 * percent-encoding, is invalid; a host outside the allow-list (compared by
 * lower-cased host name only) is refused.
 */
export function readModelLink(search: string, pageAddress: string, allowList: ModelHostAllowList = allowedModelHosts): ModelLink {
  const parameter = new URLSearchParams(search).get('model');
  if (!parameter) return { kind: 'none' };
  let url: URL;
  try {
    url = new URL(parameter, pageAddress);
  } catch (error) {
    return { kind: 'invalid', error };
  }
  if (!allowList.hostNames.includes(url.hostname.toLowerCase())) return { kind: 'refused' };
  const lastSegment = url.pathname.split('/').pop() ?? '';
  let fileName: string;
  try {
    fileName = decodeURIComponent(lastSegment) || DEFAULT_LINK_FILE_NAME;
  } catch (error) {
    return { kind: 'invalid', error };
  }
  return { kind: 'load', url, fileName, format: classifyModelLinkPath(url.pathname) };
}

/** The overlay text of a progress report, or null when the total size is unknown. */
export function loadingProgressText(fileName: string, loaded: number, total: number): string | null {
  if (!(total > 0)) return null;
  return `Loading: ${fileName} ${Math.round((loaded / total) * 100)}%`;
}
