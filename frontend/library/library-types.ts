// Records shared by the library overlay, its scan and the thumbnail cache.
import type { QuillmoorHost } from '../shell/host-api';

/** One QM3D file listed by the host's `scan_models`. */
export interface ModelEntry {
  name: string;
  path: string;
  relative_path: string;
  /** Bytes. */
  size: number;
  /** Whole seconds since 1970-01-01 UTC. */
  modified: number;
}

/** One card of the library grid. */
export interface LibraryCard {
  el: HTMLElement;
  check: HTMLInputElement;
  /** The placeholder, or the thumbnail image once it took the placeholder's place. */
  holder: HTMLElement;
  /** The entry exactly as the host sent it. */
  file: ModelEntry;
}

/** The host's command bridge: command name and arguments in, the answer out; rejects with the host's error text. */
export type HostCommandInvoker = QuillmoorHost['invoke'];

/** The page-level entry that adds a model from a QM3D file's text and file name. */
export type AddQM3DText = (text: string, fileName: string) => Promise<unknown>;
