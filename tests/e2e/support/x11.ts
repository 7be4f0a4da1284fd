import { execFileSync, spawn } from 'node:child_process';
import { resolve } from 'node:path';
import { buildDir } from './paths';
import { WAIT_LIMIT_MS, waitFor } from './processes';
import type { ProgramSession } from './webdriver';

const run = (command: string, args: string[]): string => execFileSync(command, args, { encoding: 'utf8' });

/** The ids of the mapped windows whose title is `title`, of process `pid` when given. */
export function visibleWindows(title: string, pid?: number): string[] {
  // --all: the window must match the process and the title, not either.
  const ofProcess = pid === undefined ? [] : ['--all', '--pid', String(pid)];
  try {
    return run('xdotool', ['search', ...ofProcess, '--onlyvisible', '--name', `^${title}$`]).trim().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

/**
 * The id of the first mapped window whose title is `title`, of process `pid`
 * when given (a window of another program of the same name may still be there).
 */
export async function findWindow(title: string, ms = WAIT_LIMIT_MS, pid?: number): Promise<string> {
  return waitFor(`a window titled ${title}`, () => visibleWindows(title, pid)[0], ms);
}

export function windowGeometry(id: string): { width: number; height: number } {
  const info = run('xwininfo', ['-id', id]);
  const width = Number(/Width: (\d+)/.exec(info)?.[1]);
  const height = Number(/Height: (\d+)/.exec(info)?.[1]);
  return { width, height };
}

export function windowProperty(id: string, name: string): string {
  return run('xprop', ['-id', id, name]);
}

/** Closes the window as a window manager's close button does. */
export function closeWindow(id: string): void {
  run(resolve(buildDir, 'x11_close_window'), [id]);
}

export function screenshotRoot(path: string): void {
  run('import', ['-window', 'root', path]);
}

/** The window that has the keyboard focus, as a decimal id. */
export function focusedWindow(): string {
  return run('xdotool', ['getwindowfocus']).trim();
}

export const sleep = (ms: number): Promise<void> => new Promise((r) => setTimeout(r, ms));

/**
 * Drags `file` with the mouse, as from a file manager, from a small window of
 * tools/x11_drag_file placed at the right of the screen to the screen point
 * `to`, and drops it there. Resolves with what the drag source saw: "dropped"
 * when the target took the drop, else "failed <reason>".
 */
export async function dragFileTo(file: string, to: { x: number; y: number }): Promise<string> {
  const source = { x: 1700, y: 1000 };
  const tool = spawn(resolve(buildDir, 'x11_drag_file'), [file, String(source.x), String(source.y)]);
  let output = '';
  tool.stdout.on('data', (chunk) => (output += chunk));
  tool.stderr.on('data', (chunk) => (output += chunk));
  try {
    await waitFor('the drag source window', () => (output.includes('ready') ? true : undefined));
    // One xdotool run for the whole gesture, in small steps with pauses, so that
    // the drag starts and each position reaches the target.
    const start = { x: source.x + 60, y: source.y + 60 };
    const gesture = ['mousemove', String(start.x), String(start.y), 'sleep', '0.15', 'mousedown', '1'];
    const steps = 20;
    for (let i = 1; i <= steps; i++) {
      const x = Math.round(start.x + ((to.x - start.x) * i) / steps);
      const y = Math.round(start.y + ((to.y - start.y) * i) / steps);
      gesture.push('mousemove', String(x), String(y), 'sleep', '0.04');
    }
    // Rest over the target for a moment, moving a little, as a hand does: each
    // move asks the target again whether it takes the drop.
    for (let i = 0; i < 6; i++) gesture.push('mousemove', String(to.x + (i % 2)), String(to.y), 'sleep', '0.1');
    gesture.push('mouseup', '1');
    run('xdotool', gesture);
    await waitFor('the end of the drag', () => (/dropped|failed/.test(output) ? true : undefined));
    return /dropped|failed \S+/.exec(output)![0];
  } finally {
    tool.kill();
  }
}

/** Answers the models folder dialog with the home folder: Alt+Home shows it, Return chooses it. */
export async function chooseHomeInFolderDialog(): Promise<void> {
  const dialog = await findWindow('Choose Quillmoor3D Models Folder');
  run('xdotool', ['windowfocus', '--sync', dialog]);
  for (const key of ['alt+Home', 'Return']) {
    run('xdotool', ['key', key]);
    await new Promise((r) => setTimeout(r, 400));
  }
}

/**
 * The X pointer over one window of the program. Page client coordinates are
 * window coordinates: the web view fills the window, at scale 1.
 */
export class WindowPointer {
  constructor(readonly window: string) {}

  /**
   * A left click at (x, y), `hold` milliseconds between press and release. One
   * xdotool run does it all, so that a busy machine cannot stretch the hold.
   */
  click(x: number, y: number, hold = 0): void {
    run('xdotool', [
      'mousemove', '--window', this.window, String(Math.round(x)), String(Math.round(y)),
      'mousedown', '1', 'sleep', String(hold / 1000), 'mouseup', '1',
    ]);
  }

  /**
   * A left-button drag from `from` through each point of `through`, released at
   * the last: one xdotool run with a short pause after the press and after each
   * move, so that the page sees the press, every move and the release apart.
   */
  drag(from: readonly [number, number], through: readonly (readonly [number, number])[]): void {
    const at = ([x, y]: readonly [number, number]) => ['mousemove', '--window', this.window, String(Math.round(x)), String(Math.round(y))];
    run('xdotool', [...at(from), 'mousedown', '1', 'sleep', '0.1', ...through.flatMap((point) => [...at(point), 'sleep', '0.05']), 'mouseup', '1']);
  }

  /** Moves the pointer to (x, y) without pressing. */
  moveTo(x: number, y: number): void {
    run('xdotool', ['mousemove', '--window', this.window, String(Math.round(x)), String(Math.round(y))]);
  }

  /** A left click on the middle of the page element that `css` names, scrolled into view first. */
  async clickElement(session: ProgramSession, css: string): Promise<void> {
    const [x, y] = await session.execute<[number, number]>(
      `const element = document.querySelector(arguments[0]);
      element.scrollIntoView({ block: 'center' });
      const r = element.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];`,
      css,
    );
    this.click(x, y);
  }
}

/** The screen position of a window's top-left corner. */
export function windowOrigin(id: string): { x: number; y: number } {
  const info = run('xwininfo', ['-id', id]);
  return { x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)?.[1]), y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)?.[1]) };
}

/** A rectangle of the screen as it is shown now: r, g, b bytes per pixel, row by row. */
export function screenPixels(x: number, y: number, width: number, height: number): Buffer {
  return execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '-depth', '8', 'rgb:-'], {
    maxBuffer: 64 * 1024 * 1024,
  });
}

/**
 * One colour that a watched pixel took, and when it was first seen
 * (milliseconds since 1970); with `everyRead`, one read and the time it was
 * sent: the pixel had the colour then or later.
 */
export interface PixelSample {
  at: number;
  rgb: [number, number, number];
}

/**
 * Watches the screen pixel (x, y) every `intervalMs` with tools/x11_pixel_watch,
 * recording each colour it takes (or every read), until `stop` or `limitMs`.
 */
export async function watchPixel(
  x: number,
  y: number,
  intervalMs = 4,
  limitMs = 120_000,
  everyRead = false,
): Promise<{ samples: PixelSample[]; stop: () => void }> {
  const tool = spawn(resolve(buildDir, 'x11_pixel_watch'), [String(x), String(y), String(intervalMs), String(limitMs), ...(everyRead ? ['every'] : [])]);
  const samples: PixelSample[] = [];
  let pending = '';
  let errors = '';
  let ready = false;
  tool.stderr.on('data', (chunk) => (errors += chunk));
  tool.stdout.on('data', (chunk) => {
    pending += chunk;
    const lines = pending.split('\n');
    pending = lines.pop() ?? '';
    for (const line of lines) {
      if (line === 'ready') {
        ready = true;
        continue;
      }
      const [at, r, g, b] = line.split(' ').map(Number);
      samples.push({ at: at!, rgb: [r!, g!, b!] });
    }
  });
  const stop = (): void => void tool.kill();
  try {
    await waitFor('the pixel watch', () => {
      if (tool.exitCode !== null) throw new Error(`x11_pixel_watch ended: ${errors}`);
      return ready ? true : undefined;
    });
  } catch (error) {
    stop();
    throw error;
  }
  return { samples, stop };
}

/** Gives the window the keyboard focus and presses `keys` there (xdotool names, such as ctrl+z), one after another. */
export function pressKeys(window: string, ...keys: string[]): void {
  run('xdotool', ['windowfocus', '--sync', window, 'key', '--clearmodifiers', ...keys]);
}

/**
 * Waits for `frames` display frames of the page, a few per script, so that
 * slow frames never reach the driver's script timeout.
 */
export async function displayFrames(session: ProgramSession, frames: number): Promise<void> {
  for (let left = frames; left > 0; left -= 5) {
    await session.evaluate(`for (let i = 0; i < args[0]; i++) await new Promise((r) => requestAnimationFrame(r));`, Math.min(left, 5));
  }
}

/**
 * Waits until `grab` shows the same picture before and after `frames` display
 * frames of the page, and resolves with it. Damping and camera animations
 * advance frame by frame, and frames are slow on a busy machine, so this
 * counts frames, not seconds; `ms` only ends a picture that never rests.
 */
export async function stillPicture(session: ProgramSession, grab: () => Buffer, frames = 30, ms = WAIT_LIMIT_MS): Promise<Buffer> {
  let last = grab();
  return waitFor('the picture to hold still', async () => {
    await displayFrames(session, frames);
    const now = grab();
    const still = now.equals(last);
    last = now;
    return still ? now : undefined;
  }, ms);
}
