// The real program's viewport on the screen: the part of the window where the
// scene is seen unobstructed, grabbed from the virtual display, and the frames
// that put a change on it.
import type { ProgramSession } from './webdriver';
import { findWindow, screenPixels, stillPicture, windowOrigin } from './x11';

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
const grabRegion = (region: ScreenRegion): Buffer => screenPixels(region.x, region.y, region.width, region.height);

/** A block of a grab of `region`, its sides given as fractions of the region's width and height. */
export function blockOf(pixels: Buffer, region: ScreenRegion, sides: { left: number; right: number; top: number; bottom: number }): Buffer {
  const [x0, x1] = [sides.left, sides.right].map((f) => Math.round(f * region.width));
  const [y0, y1] = [sides.top, sides.bottom].map((f) => Math.round(f * region.height));
  const rows: Buffer[] = [];
  for (let y = y0!; y < y1!; y++) rows.push(pixels.subarray(3 * (y * region.width + x0!), 3 * (y * region.width + x1!)));
  return Buffer.concat(rows);
}

/**
 * What `grab` shows once a change of the page is on the screen and stays: the
 * render loop draws it within two display frames and the window paints after
 * them, but the web view hands its frames to the window apart from the page's
 * messages, so on a busy machine that paint can still show the frame before.
 * Two grabs five frames apart that agree are the picture at rest.
 */
export async function settledGrab(session: ProgramSession, grab: () => Buffer): Promise<Buffer> {
  await session.evaluate<void>(`
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    await quillmoorHost.afterPaint();`);
  return stillPicture(session, grab, 5);
}

/** The region once a change of the page is on the screen (see `settledGrab`). */
export const settledRegion = (session: ProgramSession, region: ScreenRegion): Promise<Buffer> => settledGrab(session, () => grabRegion(region));
