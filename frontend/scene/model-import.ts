// The three roads by which models enter the scene, all ending in `addModel`:
// a file chosen through #fileInput, the page address's model link, and the
// page-level `quillmoorAddQM3DText` that the model library calls.
import type { Group, Loader } from 'three';
import { setStatus, showLoading, statusWritten } from '../shell/status';
import { fbxLoader, gltfLoader, mainRenderer } from '../viewport/viewport-setup';
import { classifyModelFileName } from './model-formats';
import { loadingProgressText, readModelLink, allowedModelHosts, type ModelLink } from './model-link';
import { prettifyFileName } from './model-names';
import { addModel, type LoadedModel } from './model-records';
import { buildQM3DModel } from '../rig/native-rig';
import { skinAllNativeRigs } from '../rig/native-rig-registry';
import { parseQM3DText } from '../rig/qm3d-document';
import { showImportFailure, showModelLoading } from './scene-texts';
import { guardLoaderAddresses } from './loader-addresses';

const CHOOSE_FILE_STATUS = 'ERROR: Choose a GLB, GLTF, FBX, or Quillmoor QM3D model file.';
const QM3D_FILE_FAILED_STATUS = 'ERROR: Could not parse that QM3D native rig file.';
const READ_FAILED_STATUS = 'ERROR: Could not read that file.';
const GLTF_FAILED_STATUS = 'ERROR: Could not parse that GLB/GLTF.';
const MODEL_FILE_FAILED_STATUS = 'ERROR: Could not parse that model file.';
const NO_LINK_STATUS = 'No model loaded. Click Add Model to choose a GLB, FBX, or QM3D file.';
const INVALID_LINK_STATUS = 'The model link is invalid. Click Add Model to choose a GLB or FBX file.';
const QM3D_LINK_FAILED_STATUS = 'Could not load that Quillmoor QM3D model from the link.';
const LINK_FAILED_STATUS = 'Could not load that model. Click Add Model to choose the GLB or FBX manually.';

function refusedHostStatus(displayName: string = allowedModelHosts.displayName): string {
  return `That model is not hosted on ${displayName}.`;
}

/** Builds a QM3D model from a parsed document, with the page's display-name rule and texture limits. */
function buildQM3DRoot(document: unknown, fileName: string): Group {
  const maxAnisotropy = mainRenderer?.capabilities.getMaxAnisotropy();
  return buildQM3DModel(document, fileName, { prettifyFileName, ...(maxAnisotropy ? { maxAnisotropy } : {}) });
}

/**
 * Parses QM3D text, builds the model, adds it and skins every native rig. The
 * skinning is part of the add: when it fails, the model is taken out again.
 */
function addQM3DText(text: string, fileName: string): void {
  const root = buildQM3DRoot(parseQM3DText(text), fileName);
  addModel(root, fileName, skinAllNativeRigs);
}

/** The loader, its requests guarded so that every load ends (see loader-addresses.ts). */
function requireLoader<T extends Loader>(loader: T | undefined, name: string): T {
  if (!loader) throw new Error(`The 3D viewport is not set up (missing ${name})`);
  guardLoaderAddresses(loader.manager, () => document.baseURI);
  return loader;
}

function fileInputOf(event: Event): HTMLInputElement | null {
  const target = event.target ?? event.currentTarget;
  if (target instanceof HTMLInputElement) return target;
  const byId = document.getElementById('fileInput');
  return byId instanceof HTMLInputElement ? byId : null;
}

/** Imports the first file of #fileInput by its name's ending; the input is cleared after every attempt. */
export async function importChosenModelFile(event: Event): Promise<void> {
  const input = fileInputOf(event);
  const file = input?.files?.[0];
  if (!input || !file) return;
  const clearInput = (): void => {
    input.value = '';
  };
  const fail = (status: string, error?: unknown): void => {
    if (error !== undefined) console.error(status, error);
    clearInput();
    showImportFailure(status);
  };

  const fileName = file.name;
  const format = classifyModelFileName(fileName);
  if (!format) {
    clearInput();
    setStatus(CHOOSE_FILE_STATUS);
    return;
  }
  // The file is read while the overlay reaches the screen; the parse waits for both.
  const overlayShown = showModelLoading(fileName);

  if (format === 'qm3d') {
    try {
      const text = await file.text();
      await overlayShown;
      addQM3DText(text, fileName);
      clearInput();
    } catch (error) {
      fail(QM3D_FILE_FAILED_STATUS, error);
    }
    return;
  }

  let bytes: ArrayBuffer;
  try {
    bytes = await file.arrayBuffer();
  } catch {
    fail(READ_FAILED_STATUS);
    return;
  }
  await overlayShown;

  try {
    if (format === 'fbx') {
      addModel(requireLoader(fbxLoader, 'fbxLoader').parse(bytes, ''), fileName);
      clearInput();
      return;
    }
    let settled = false;
    const gltfFailed = (error: unknown): void => {
      if (settled) return;
      settled = true;
      fail(GLTF_FAILED_STATUS, error);
    };
    requireLoader(gltfLoader, 'gltfLoader').parse(
      bytes,
      '',
      (gltf) => {
        if (settled) return;
        try {
          addModel(gltf, fileName);
          settled = true;
          clearInput();
        } catch (error) {
          gltfFailed(error);
        }
      },
      gltfFailed,
    );
  } catch (error) {
    fail(MODEL_FILE_FAILED_STATUS, error);
  }
}

async function fetchQM3DText(url: URL): Promise<string> {
  const response = await fetch(url.href, {
    method: 'GET',
    credentials: 'same-origin',
    cache: 'no-store',
    headers: { Accept: 'application/json' },
  });
  if (!response.ok) throw new Error(`Model server returned HTTP ${response.status}`);
  return response.text();
}

/** Loads an FBX or glTF link with its loader, which fetches what the file names from the link's folder. */
function loadWithReader(link: Extract<ModelLink, { kind: 'load' }>): Promise<LoadedModel> {
  const { url, fileName } = link;
  const onProgress = (event: ProgressEvent): void => {
    const text = loadingProgressText(fileName, event.loaded, event.total);
    if (text) showLoading(text);
  };
  return new Promise<LoadedModel>((resolve, reject) => {
    if (link.format === 'fbx') requireLoader(fbxLoader, 'fbxLoader').load(url.href, resolve, onProgress, reject);
    else requireLoader(gltfLoader, 'gltfLoader').load(url.href, resolve, onProgress, reject);
  });
}

/** Loads the model that the page address names, or writes the texts of an empty scene. Runs once at start-up. */
export async function loadModelFromPageLink(): Promise<void> {
  const link = readModelLink(window.location.search, window.location.href);
  switch (link.kind) {
    case 'none':
      showImportFailure(NO_LINK_STATUS);
      return;
    case 'invalid':
      console.error('Invalid model URL:', link.error);
      showImportFailure(INVALID_LINK_STATUS);
      return;
    case 'refused':
      showImportFailure(refusedHostStatus());
      return;
  }

  const { url, fileName } = link;
  const overlayShown = showModelLoading(fileName);
  if (link.format === 'qm3d') {
    try {
      const text = await fetchQM3DText(url);
      await overlayShown;
      addQM3DText(text, fileName);
    } catch (error) {
      console.error(QM3D_LINK_FAILED_STATUS, error);
      showImportFailure(QM3D_LINK_FAILED_STATUS);
    }
    return;
  }
  // The readers parse as soon as their fetch ends, so they start once the overlay is on the screen.
  await overlayShown;
  try {
    addModel(await loadWithReader(link), fileName);
  } catch (error) {
    console.error(LINK_FAILED_STATUS, error);
    showImportFailure(LINK_FAILED_STATUS);
  }
}

/**
 * Adds one model from a QM3D file's text and name. Resolves to true once the
 * model is in the scene and its "Added" status is shown; rejects with the
 * error of the first failing step (JSON, format, build, add), writing no
 * texts of its own.
 */
async function quillmoorAddQM3DText(text: string, fileName: string): Promise<true> {
  addQM3DText(text, fileName == null ? '' : String(fileName));
  await statusWritten();
  return true;
}

/** Installs `quillmoorAddQM3DText` on the page's global object. */
export function installQuillmoorAddQM3DText(): void {
  (globalThis as unknown as Record<string, unknown>)['quillmoorAddQM3DText'] = quillmoorAddQM3DText;
}
