// Framing of a library thumbnail: the model's box decides the frame size, and
// the camera stands in front of it, to its right and above it.
export const THUMBNAIL_SIZE = 320;
export const THUMBNAIL_FIELD_OF_VIEW = 32;
export const THUMBNAIL_NEAR = 0.01;
/** Models smaller than this in every direction are framed as if they had this extent. */
const THUMBNAIL_LEAST_FRAME = 0.01;

export interface ThumbnailFrame {
  /** The frame size g: the box's largest extent, at least 0.01. */
  size: number;
  /** Camera position, looking at the origin with +Y up. */
  position: [number, number, number];
  far: number;
}

/** The frame for a model centred on the origin whose box measures `extent` (x, y, z). */
export function thumbnailFrame(extent: readonly [number, number, number]): ThumbnailFrame {
  const g = Math.max(extent[0], extent[1], extent[2], THUMBNAIL_LEAST_FRAME);
  return { size: g, position: [1.6 * g, 0.9 * g, 2.1 * g], far: 50 * g };
}
