// The real program's viewport on the screen: the part of the window where the
// scene is seen unobstructed, grabbed from the virtual display, and the frames
// that put a change on it.
import type { ProgramSession } from './webdriver';
import { findWindow, screenPixels, windowOrigin } from './x11';

export interface ScreenRegion {
  /** Screen position of the top-left corner. */
  x: number;
  y: number;
  width: number;
  height: number;
  /** Where the canvas's middle (the point the camera looks at) lies in the region. */
  middle: { x: number; y: number };
}

/** The canvas right of the side panel and below the camera-view box, in screen pixels. */
export async function openViewport(session: ProgramSession, title: string): Promise<ScreenRegion> {
  const origin = windowOrigin(await findWindow(title));
  const box = await session.execute<{ left: number; top: number; right: number; bottom: number; middleX: number; middleY: number }>(`
    const canvas = document.querySelector('canvas').getBoundingClientRect();
    const panel = document.getElementById('ui').getBoundingClientRect();
    const views = document.getElementById('viewGizmo').getBoundingClientRect();
    return {
      left: Math.ceil(panel.right) + 4, top: Math.ceil(views.bottom) + 4,
      right: Math.floor(canvas.right) - 4, bottom: Math.floor(canvas.bottom) - 4,
      middleX: canvas.left + canvas.width / 2, middleY: canvas.top + canvas.height / 2,
    };`);
  return {
    x: origin.x + box.left,
    y: origin.y + box.top,
    width: box.right - box.left,
    height: box.bottom - box.top,
    middle: { x: box.middleX - box.left, y: box.middleY - box.top },
  };
}

/** The region as it is on the screen now: r, g, b bytes per pixel, row by row. */
export const grabRegion = (region: ScreenRegion): Buffer => screenPixels(region.x, region.y, region.width, region.height);

/** Rows `from` to `to` (fractions of the height) of a grab of `region`. */
export function rowsOf(pixels: Buffer, region: ScreenRegion, from: number, to: number): Buffer {
  const row = 3 * region.width;
  return pixels.subarray(Math.round(from * region.height) * row, Math.round(to * region.height) * row);
}

/** Waits for two display frames of the page: whatever was drawn in the first is on the screen after the second. */
export const twoFrames = (session: ProgramSession): Promise<unknown> =>
  session.evaluate(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));`);
