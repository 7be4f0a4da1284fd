// The main window's settings as the real program carries them out, read back
// from X: the window manager's hints, the map state, the focus, the page in
// the whole window, and the zoom keys.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { ProgramSession } from './support/webdriver';
import { waitFor } from './support/processes';
import { displayFrames, findWindow, focusedWindow, windowProperty } from './support/x11';

const TITLE = 'Quillmoor3D Desktop Poser';

describe('the main window', () => {
  let session: ProgramSession;
  let id: string;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'window' });
    id = await findWindow(TITLE, undefined, session.programPid());
  });
  afterAll(async () => session?.quit());

  it('opens as its definition says: visible, focused, decorated, with every function, placed by the system', async () => {
    // Flags 0x3: functions and decorations given; 0x1 and 0x1: all of each
    // (resize, move, minimise, maximise, close; border, title bar, menus).
    expect(windowProperty(id, '_MOTIF_WM_HINTS')).toMatch(/= 0x3, 0x1, 0x1, 0x0, 0x0$/m);
    const sizeHints = windowProperty(id, 'WM_NORMAL_HINTS');
    expect(sizeHints).toMatch(/minimum size: 1000 by 650/);
    expect(sizeHints).not.toMatch(/maximum size/);
    expect(sizeHints).not.toMatch(/specified location/); // not centred: no position of its own
    const hints = windowProperty(id, 'WM_HINTS');
    expect(hints).toMatch(/accepts input or input focus: True/);
    expect(hints).toMatch(/Initial state is Normal State/);
    expect(windowProperty(id, '_NET_WM_WINDOW_TYPE')).toMatch(/_NET_WM_WINDOW_TYPE_NORMAL/);
    expect(windowProperty(id, '_NET_WM_STATE')).not.toMatch(/MAXIMIZED|FULLSCREEN|ABOVE|BELOW|STICKY|SKIP_TASKBAR|HIDDEN/);
    expect(windowProperty(id, 'WM_TRANSIENT_FOR')).toMatch(/not found/); // a top-level window
    const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
    expect(info).toMatch(/Map State: IsViewable/);
    expect(info).toMatch(/Width: 1440\s+Height: 900\s+Depth: 24/); // opaque: no visual with alpha
    expect(focusedWindow()).toBe(id);
  });

  it('shows the page in the whole window: there is no menu bar', async () => {
    expect(await session.execute('return [innerWidth, innerHeight]')).toEqual([1440, 900]);
  });

  it('does not zoom the page on the zoom keys or Ctrl with the mouse wheel', async () => {
    const measure = `return [devicePixelRatio, visualViewport.scale, innerWidth, document.getElementById('ui').getBoundingClientRect().width]`;
    const before = await session.execute(measure);
    expect(before).toEqual([1, 1, 1440, 360]);
    await session.execute(`window.__keys = []; addEventListener('keydown', (e) => e.ctrlKey && !['Control', 'Shift'].includes(e.key) && __keys.push(e.key));`);
    execFileSync('xdotool', ['windowfocus', '--sync', id, 'mousemove', '900', '500']);
    execFileSync('xdotool', ['key', 'ctrl+plus', 'ctrl+equal', 'ctrl+KP_Add', 'ctrl+minus', 'ctrl+KP_Subtract', 'ctrl+0']);
    execFileSync('xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '4', 'click', '5', 'keyup', 'ctrl']);
    // The keys reached the page, and nothing zoomed.
    await waitFor('the keys', async () => ((await session.execute<string[]>('return window.__keys')).length >= 6 ? true : undefined));
    await displayFrames(session, 2);
    expect(await session.execute('return window.__keys')).toEqual(['+', '=', '+', '-', '-', '0']);
    expect(await session.execute(measure)).toEqual(before);
  });
});
