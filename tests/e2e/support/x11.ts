import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { buildDir } from './paths';
import { waitFor } from './processes';
import type { ProgramSession } from './webdriver';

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
