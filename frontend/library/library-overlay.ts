// The model library overlay: the LIBRARY launcher, the remembered models
// folder, the header and tools controls, and adding the selected models to
// the scene one after another. The grid is filled by library-scan.ts.
import { callHost, lookUpHostCommandBridge } from './host-bridge';
import { updateLibraryBusyText } from './library-busy';
import { scanLibraryFolder } from './library-scan';
import { applyLibrarySearch, clearLibrarySelection, refreshLibrarySelection, selectAllShownCards } from './library-selection';
import { LIBRARY_FOLDER_KEY, hasLibraryState, libraryState, setLibraryState, type LibraryElements } from './library-state';
import { ADD_FAILED_PREFIX, failureText, fileNameOfPath, folderBarText } from './library-texts';
import type { AddQM3DText, HostCommandInvoker } from './library-types';

export interface LibraryOverlayOptions {
  /** The command bridge; by default the host's global invoke function, absent outside the host. */
  invokeHostCommand?: HostCommandInvoker;
  /** Adds one model; by default the page-level `quillmoorAddQM3DText`. */
  addQM3DText?: AddQM3DText;
  storage?: Storage;
  alert?: (message: string) => void;
}

let storage: Storage | undefined;
let showAlert: (message: string) => void = (message) => window.alert(message);

function required<T extends HTMLElement>(id: string): T {
  const el = document.getElementById(id);
  if (!el) throw new Error(`The library overlay's element #${id} is missing from the page.`);
  return el as T;
}

function pageAddQM3DText(text: string, fileName: string): Promise<unknown> {
  const add = (globalThis as unknown as { quillmoorAddQM3DText?: AddQM3DText }).quillmoorAddQM3DText;
  if (typeof add !== 'function') return Promise.reject(new Error('quillmoorAddQM3DText is not installed on the page.'));
  return add(text, fileName);
}

function readRememberedFolder(): string {
  try {
    return storage?.getItem(LIBRARY_FOLDER_KEY) ?? '';
  } catch (error) {
    console.error('Quillmoor3D library: the remembered models folder could not be read.', error);
    return '';
  }
}

/** Writes the folder bar and its tooltip from `libraryFolder`. */
function showLibraryFolder(): void {
  const { libraryFolder, elements } = libraryState();
  elements.folderBar.textContent = folderBarText(libraryFolder);
  if (libraryFolder === '') elements.folderBar.removeAttribute('title');
  else elements.folderBar.title = libraryFolder;
}

/** The page script's last start-up step: the folder bar shows the remembered folder. */
export function updateLibraryFolderBar(): void {
  if (hasLibraryState()) showLibraryFolder();
}

function openLibrary(): void {
  const state = libraryState();
  state.elements.overlay.classList.add('open');
  if (state.libraryFolder !== '' && state.libraryCards.length === 0) void scanLibraryFolder();
}

function closeLibrary(): void {
  libraryState().elements.overlay.classList.remove('open');
}

async function chooseModelsFolder(): Promise<void> {
  const state = libraryState();
  let answer: unknown;
  try {
    answer = await callHost(state.invokeHostCommand, 'choose_models_folder');
  } catch (error) {
    console.error('Quillmoor3D library: the models folder could not be chosen.', error);
    return;
  }
  if (answer === null || answer === undefined || answer === '') return;
  state.libraryFolder = String(answer);
  try {
    storage?.setItem(LIBRARY_FOLDER_KEY, state.libraryFolder);
  } catch (error) {
    console.error('Quillmoor3D library: the models folder could not be remembered.', error);
  }
  showLibraryFolder();
  void scanLibraryFolder();
}

/** Adds the selected models in selection order, stopping at the first failure. */
async function addSelectedLibraryModels(): Promise<void> {
  const state = libraryState();
  if (state.selectedModelPaths.size === 0 || state.adding) return;
  // The paths as they stand when the add starts; later changes of the selection do not alter this add.
  const paths = [...state.selectedModelPaths];
  state.adding = true;
  state.elements.add.disabled = true;
  updateLibraryBusyText();
  try {
    for (const path of paths) {
      const text = await callHost(state.invokeHostCommand, 'read_model_text', { path });
      await state.addQM3DText(String(text), fileNameOfPath(path));
    }
    state.selectedModelPaths.clear();
    state.adding = false;
    refreshLibrarySelection();
    closeLibrary();
  } catch (error) {
    console.error('Quillmoor3D library: a selected model could not be added.', error);
    showAlert(ADD_FAILED_PREFIX + failureText(error));
  } finally {
    state.adding = false;
    updateLibraryBusyText();
    refreshLibrarySelection();
  }
}

function onClick(id: string, action: () => unknown): void {
  required(id).addEventListener('click', () => {
    void action();
  });
}

/**
 * Looks up the overlay's elements and the command bridge, reads the
 * remembered folder and installs the controls' handlers. Calls no host and
 * scans nothing; throws when an element is missing from the markup.
 */
export function setUpLibraryOverlay(options: LibraryOverlayOptions = {}): void {
  storage = options.storage ?? (typeof localStorage === 'undefined' ? undefined : localStorage);
  showAlert = options.alert ?? ((message) => window.alert(message));
  const elements: LibraryElements = {
    overlay: required('qmLibraryOverlay'),
    grid: required('qmLibGrid'),
    empty: required('qmLibEmpty'),
    count: required('qmLibCount'),
    folderBar: required('qmLibFolderBar'),
    search: required<HTMLInputElement>('qmLibSearch'),
    add: required<HTMLButtonElement>('qmLibAdd'),
    busy: required('qmLibBusy'),
  };
  const buttons = ['qmLibraryButton', 'qmLibClose', 'qmLibFolderBtn', 'qmLibRefresh', 'qmLibSelectAll', 'qmLibClear'];
  buttons.forEach((id) => required(id));

  setLibraryState({
    elements,
    invokeHostCommand: 'invokeHostCommand' in options ? options.invokeHostCommand : lookUpHostCommandBridge(),
    addQM3DText: options.addQM3DText ?? pageAddQM3DText,
    libraryFolder: readRememberedFolder(),
    libraryCards: [],
    selectedModelPaths: new Set(),
    adding: false,
    scanNumber: 0,
    scanning: false,
  });

  onClick('qmLibraryButton', openLibrary);
  onClick('qmLibClose', closeLibrary);
  onClick('qmLibFolderBtn', chooseModelsFolder);
  onClick('qmLibRefresh', scanLibraryFolder);
  onClick('qmLibSelectAll', selectAllShownCards);
  onClick('qmLibClear', clearLibrarySelection);
  onClick('qmLibAdd', addSelectedLibraryModels);
  elements.search.addEventListener('input', applyLibrarySearch);
}
