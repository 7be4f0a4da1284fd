// Records that the export's modules share: what the export reads of an export
// group, and one object's STL file of a "separate" export.
import type { Mesh } from 'three';

/**
 * What the export reads of an export group. The scene's own `ExportGroup`
 * record satisfies this structurally; the export never needs its other fields.
 */
export interface ExportGroupLike {
  /** The group's meshes, in depth-first order. */
  readonly meshes: readonly Mesh[];
  /** The group's name (fallback for the object label). */
  readonly name: string;
  /** What the STL file names are made from; unset for groups without a model. */
  readonly exportLabel?: string;
  /** The Export switch; unset for groups without a model (never exported). */
  readonly selected?: boolean;
}

/** One per-object STL of a "separate" export. */
export interface ExportFile {
  readonly fileName: string;
  readonly bytes: Uint8Array<ArrayBuffer>;
}
