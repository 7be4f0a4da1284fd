// The library overlay's page-lifetime state, shared by the overlay and its scan.
import type { AddQM3DText, HostCommandInvoker, LibraryCard } from './library-types';

export const LIBRARY_FOLDER_KEY = 'qm3d.library.folder';

export interface LibraryElements {
  overlay: HTMLElement;
  grid: HTMLElement;
  empty: HTMLElement;
  count: HTMLElement;
  folderBar: HTMLElement;
  search: HTMLInputElement;
  add: HTMLButtonElement;
  busy: HTMLElement;
}

export interface LibraryState {
  elements: LibraryElements;
  /** The host's command bridge; absent outside the desktop host. */
  invokeHostCommand: HostCommandInvoker | undefined;
  addQM3DText: AddQM3DText;
  /** The chosen models folder exactly as the host returned it, or "". */
  libraryFolder: string;
  /** Cards of the current scan, in the host's list order. */
  libraryCards: LibraryCard[];
  /** Selected entry paths in the order they were selected. */
  selectedModelPaths: Set<string>;
  /** Whether Add Selected is running. */
  adding: boolean;
  /** Number of the current scan; a scan whose number is no longer current stops at its next step. */
  scanNumber: number;
  /** Whether the current scan is between listing and its end (it shows the busy text). */
  scanning: boolean;
}

let state: LibraryState | undefined;

export function setLibraryState(next: LibraryState): void {
  state = next;
}

/** The overlay's state; throws until `setUpLibraryOverlay` has run. */
export function libraryState(): LibraryState {
  if (!state) throw new Error('The model library overlay is not set up.');
  return state;
}

export function hasLibraryState(): boolean {
  return state !== undefined;
}
