// Texture placement of the backdrop images: the cover fit of the background and
// the floor's repeat count.

export interface TexturePlacement {
  repeat: [number, number];
  offset: [number, number];
}

/**
 * Cover fit: the image fills the view undistorted and centred, cropped on one
 * axis. Aspects are width / height.
 */
export function coverFit(viewAspect: number, imageAspect: number): TexturePlacement {
  const repeat: [number, number] = imageAspect > viewAspect ? [viewAspect / imageAspect, 1] : [1, imageAspect / viewAspect];
  return { repeat, offset: [(1 - repeat[0]) / 2, (1 - repeat[1]) / 2] };
}

/** Width / height with the height taken as at least 1 (a zero-height canvas or image). */
export function aspectOf(width: number, height: number): number {
  return width / Math.max(1, height);
}

/** How many copies of the floor image lie along each side: the slider's value, or 1 when it is 0 or not a number. */
export function floorRepeatCount(value: string | number): number {
  const n = Number(value);
  return Number.isNaN(n) || n === 0 ? 1 : n;
}

/** The Floor Repeat label, e.g. "12×". */
export function floorRepeatLabel(count: number): string {
  return `${count}×`;
}
