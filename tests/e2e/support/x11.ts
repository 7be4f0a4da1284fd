import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { buildDir } from './paths';
import { waitFor } from './processes';

const run = (command: string, args: string[]): string => execFileSync(command, args, { encoding: 'utf8' });

/** The id of the first mapped window whose title is `title`. */
export async function findWindow(title: string, ms = 20000): Promise<string> {
  return waitFor(`a window titled ${title}`, () => {
    try {
      const ids = run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`]).trim().split('\n');
      return ids[0] || undefined;
    } catch {
      return undefined; // xdotool exits 1 when nothing matches
    }
  }, ms);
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
