// What a "merged" export says and when it keeps the boolean union: the texts of
// its overlay, status, console and confirmation, and the rules that turn a union
// that lost part of the scene, or that holds less or more space than its inputs,
// into a rejection. No DOM, no geometry library.
import { FILE_NAME_PREFIX } from './export-names';

export const MERGE_OVERLAY_TEXT = 'Merging touching models... This may take a while.';
export const MERGE_STATUS_MESSAGE =
  'Attempting a boolean union of the selected scene. Large or non-manifold meshes may take longer or fail.';
/** How long the overlay shows before the union blocks the page. */
export const MERGE_START_DELAY_MS = 60;
export const MERGE_FAILED_CONSOLE_PREFIX = 'Merge touching models failed:';
const NO_GEOMETRY_MESSAGE = 'The boolean operation produced no geometry.';
const REJECTED_PREFIX = 'Boolean result rejected: ';
export const MERGE_CONFIRM_TEXT =
  'Create Printable Scene could not safely complete. The attempted union lost part of the model or the source mesh was too complex.' +
  '\n\nDownload the complete fast Export Scene STL instead?';
export const MERGE_CANCELLED_MESSAGE =
  'Printable scene export cancelled. The fast Export Scene STL option remains available.';

/** The least share of the sources' triangles that a kept union holds. */
const MIN_TRIANGLE_SHARE = 0.55;
/** The least share of the sources' extent that a kept union spans on each axis. */
const MIN_BOUNDS_SHARE = 0.72;
/** Axes on which the sources are thinner than this are not compared. */
const FLAT_AXIS_EXTENT = 1e-9;
/** How far (relatively) a union's volume may pass the bounds of its inputs' volumes by rounding. */
const VOLUME_TOLERANCE = 1e-4;

/** The merged scene's STL name without extension. */
export function mergedSceneExportName(base: string): string {
  return FILE_NAME_PREFIX + base + '_Merged_Scene';
}

/** The same words for one object as for several. */
export function mergedExportMessage(selectedCount: number): string {
  return 'Exported ' + selectedCount + ' selected objects as one boolean-merged scene STL.';
}

/** The third sentence of the dialog's text for several objects. */
export const MERGED_CHOICE_SENTENCE =
  'Create Printable Scene attempts a true boolean union where touching meshes overlap.';

/** What the rules read of the sources (together) and of the union. */
export interface MeshFacts {
  /** False when a geometry has no `position` attribute. */
  readonly hasPositions: boolean;
  /**
   * Whole triangles: per geometry its index count, or else its vertex count,
   * over 3, rounded down; summed, each pair of twins (a double-sided surface)
   * counted once.
   */
  readonly triangles: number;
  /** Size of the bounding box along x, y and z (of all sources together). */
  readonly extent: readonly [number, number, number];
}

export type MergeVerdict = { readonly kept: true } | { readonly kept: false; readonly reason: string };

/**
 * Keeps the union only when it has triangles, at least 0.55 of the sources'
 * triangles, and at least 0.72 of their extent on every axis where they are not
 * flat. The reason of a rejection is the text the console receives.
 */
export function judgeMergedResult(sources: MeshFacts, result: MeshFacts | null): MergeVerdict {
  if (!result || (result.hasPositions && result.triangles === 0)) return { kept: false, reason: NO_GEOMETRY_MESSAGE };
  if (!sources.hasPositions || !result.hasPositions) return rejected('missing geometry data');
  if (sources.triangles === 0 || result.triangles === 0) return rejected('empty source or result');
  for (let axis = 0; axis < 3; axis++) {
    const source = sources.extent[axis]!;
    if (source > FLAT_AXIS_EXTENT && !(result.extent[axis]! >= MIN_BOUNDS_SHARE * source)) {
      return rejected('the merged result lost a major part of the model bounds');
    }
  }
  const share = result.triangles / sources.triangles;
  if (!(share >= MIN_TRIANGLE_SHARE)) {
    return rejected('only ' + (share * 100).toFixed(1) + '% of source triangles remained');
  }
  return { kept: true };
}

/** What the volume check reads of one input's solid. */
export interface InputVolume {
  /** The volume of the solid. */
  readonly volume: number;
  /** The least volume that the solid must hold, told apart from how it was made. */
  readonly least: number;
}

/**
 * Keeps a union (a closed solid, as the boolean library makes it) only when its
 * volume is positive, at least the largest least volume of an input and at most
 * the sum of the inputs' volumes, each bound widened by VOLUME_TOLERANCE for
 * rounding.
 */
export function judgeMergedVolume(inputs: readonly InputVolume[], volume: number): MergeVerdict {
  if (!(volume > 0)) return rejected(`the merged solid encloses no space (volume ${figure(volume)})`);
  const leasts = inputs.map(({ least }) => least);
  const largest = Math.max(...leasts);
  const sum = inputs.reduce((total, each) => total + each.volume, 0);
  if (!(volume >= largest * (1 - VOLUME_TOLERANCE))) {
    return rejected(
      `the merged volume ${figure(volume)} is less than the ${figure(largest)} that scene geometry ${leasts.indexOf(largest) + 1} surely holds`,
    );
  }
  if (!(volume <= sum * (1 + VOLUME_TOLERANCE))) {
    return rejected(`the merged volume ${figure(volume)} is more than the inputs' sum ${figure(sum)}`);
  }
  return { kept: true };
}

/** Keeps a union only when each of its shells faces outward from it: none is a part turned inside out. */
export function judgeMergedSides(wrongSide: { readonly shell: number; readonly shells: number } | undefined): MergeVerdict {
  if (!wrongSide) return { kept: true };
  return rejected(`shell ${wrongSide.shell + 1} of ${wrongSide.shells} of the merged solid faces inward`);
}

const figure = (value: number) => value.toPrecision(6);

function rejected(reason: string): MergeVerdict {
  return { kept: false, reason: REJECTED_PREFIX + reason };
}
