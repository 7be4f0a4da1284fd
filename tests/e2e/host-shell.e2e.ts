// The real program: its window, the page served from the embedded assets,
// persistent web storage, downloads and the way the process ends.
import { afterAll, describe, expect, it } from 'vitest';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Child, homeEnv, makeHome, WAIT_LIMIT_MS, waitFor } from './support/processes';
import { productBinary } from './support/paths';
import { ProgramSession } from './support/webdriver';
import { closeWindow, findWindow, windowGeometry, windowProperty } from './support/x11';

const TITLE = 'Quillmoor3D Desktop Poser';

describe('the product executable', () => {
  let child: Child | undefined;
  afterAll(() => child?.kill());

  it('opens its window at 1440 × 900 with a 1000 × 650 minimum, ignores arguments, and exits with 0 when closed', async () => {
    child = Child.start(productBinary, ['--automation', '--help', 'whatever.glb'], homeEnv(makeHome('product')));
    const id = await findWindow(TITLE, undefined, child.process.pid);
    expect(windowGeometry(id)).toEqual({ width: 1440, height: 900 });
    expect(windowProperty(id, 'WM_NORMAL_HINTS')).toMatch(/minimum size: 1000 by 650/);
    expect(windowProperty(id, 'WM_NORMAL_HINTS')).not.toMatch(/maximum size/);
    // The window gets every icon image; GDK publishes those up to 128 px to X.
    const iconSizes = [...windowProperty(id, '_NET_WM_ICON').matchAll(/Icon \((\d+) x \d+\)/g)].map((m) => Number(m[1]));
    expect(iconSizes).toEqual([16, 24, 32, 48, 64, 128]);
    closeWindow(id);
    expect(await child.exitCode(WAIT_LIMIT_MS)).toBe(0);
    expect(child.output).toBe('');
  });

  it('fails start-up with exit code 101 and the message when there is no display', async () => {
    const env = homeEnv(makeHome('nodisplay'));
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = Child.start(productBinary, [], env);
    expect(await run.exitCode(WAIT_LIMIT_MS)).toBe(101);
    expect(run.output).toMatch(/^error while running Quillmoor3D Desktop Poser: .*display/);
  });
});

describe('the page in the real web view', () => {
  let session: ProgramSession | undefined;
  afterAll(async () => session?.quit());

  it('is served from the asset origin with its bundle as a module script', async () => {
    session = await ProgramSession.start({ label: 'page' });
    expect(await session.url()).toBe('quillmoor://localhost/index.html');
    const bundle = await session.evaluate<{ src: string; type: string; status: number; contentType: string | null; length: number }>(`
      const script = document.querySelector('script[type=module]');
      const response = await fetch(script.src);
      return { src: script.src, type: script.type, status: response.status,
               contentType: response.headers.get('content-type'), length: (await response.text()).length };`);
    expect(bundle.src).toMatch(/^quillmoor:\/\/localhost\/assets\/index-[\w-]+\.js$/);
    expect(bundle.status).toBe(200);
    expect(bundle.contentType).toBe('text/javascript');
    expect(bundle.length).toBeGreaterThan(100_000);
    // Unknown paths get the page, never "not found".
    const unknown = await session.evaluate<[number, string | null]>(`
      const r = await fetch('/favicon.ico'); return [r.status, r.headers.get('content-type')];`);
    expect(unknown).toEqual([200, 'text/html']);
  });

  it('keeps localStorage across a restart', async () => {
    await session!.execute(`localStorage.setItem('qm3d.test.kept', 'across runs')`);
    const home = session!.home;
    await session!.quit();
    session = await ProgramSession.start({ home });
    expect(await session.execute(`return localStorage.getItem('qm3d.test.kept')`)).toBe('across runs');
  });

  it('saves a generated blob download into the download folder, with a fresh name on a clash', async () => {
    const downloads = join(session!.home, 'Downloads');
    const download = `
      const blob = new Blob([new Uint8Array([1, 2, 3, 4])], { type: 'application/octet-stream' });
      const url = URL.createObjectURL(blob);
      const a = document.createElement('a');
      a.href = url; a.download = 'pose.stl'; document.body.appendChild(a); a.click(); a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 1500);`;
    await session!.execute(download);
    await waitFor('pose.stl', () => (existsSync(join(downloads, 'pose.stl')) && readFileSync(join(downloads, 'pose.stl')).length === 4 ? true : undefined));
    await session!.execute(download);
    await waitFor('pose (1).stl', () => (existsSync(join(downloads, 'pose (1).stl')) && readFileSync(join(downloads, 'pose (1).stl')).length === 4 ? true : undefined));
    expect([...readFileSync(join(downloads, 'pose.stl'))]).toEqual([1, 2, 3, 4]);
    expect(readdirSync(downloads).sort()).toEqual(['pose (1).stl', 'pose.stl']);
  });
});
