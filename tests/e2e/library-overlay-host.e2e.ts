// The library overlay in the real program: choose a models folder in the
// system dialog, see the model's card with its thumbnail, add it to the scene.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ProgramSession } from './support/webdriver';
import { chooseHomeInFolderDialog } from './support/x11';
import { fixturesDir } from './support/paths';
import { WAIT_LIMIT_MS } from './support/processes';

const until = async <T>(session: ProgramSession, script: string, what: string, ms = WAIT_LIMIT_MS): Promise<T> => {
  const end = Date.now() + ms;
  for (;;) {
    const value = await session.execute<T>(script);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
};

describe('library overlay in the desktop program', () => {
  let session: ProgramSession;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'library-overlay' });
    mkdirSync(join(session.home, 'models'), { recursive: true });
    copyFileSync(join(fixturesDir, 'figure.qm3d'), join(session.home, 'models', 'Figure.qm3d'));
  });
  afterAll(async () => session?.quit());

  it('chooses the folder in the dialog, shows the card with a thumbnail and adds the model', async () => {
    await session.click('#qmLibraryButton');
    expect(await session.execute('return document.getElementById("qmLibraryOverlay").classList.contains("open")')).toBe(true);
    await session.click('#qmLibFolderBtn');
    await chooseHomeInFolderDialog();
    await until(session, 'return document.querySelector("#qmLibGrid img.qmLibThumb") !== null', 'the thumbnail');
    expect(await session.execute('return localStorage.getItem("qm3d.library.folder")')).toBe(session.home);
    expect(await session.execute('return document.getElementById("qmLibFolderBar").textContent')).toBe(`Models: ${session.home}`);
    expect(await session.execute('return document.getElementById("qmLibCount").textContent')).toBe('1 model');
    expect(
      await session.execute(`const c = document.querySelector('.qmLibCard');
        return [c.querySelector('.qmLibName').textContent, c.querySelector('.qmLibPath').textContent, c.querySelector('img').src.slice(0, 23)];`),
    ).toEqual(['Figure', 'models/Figure.qm3d', 'data:image/jpeg;base64,']);

    await session.click('.qmLibCard .qmLibName');
    expect(await session.execute('return document.getElementById("qmLibAdd").textContent')).toBe('Add Selected to Scene (1)');
    await session.click('#qmLibAdd');
    await until(session, 'return !document.getElementById("qmLibraryOverlay").classList.contains("open")', 'the overlay to close');
    expect(await session.execute('return document.querySelectorAll("#exportObjectList .export-object-row").length')).toBeGreaterThan(0);
  });
});
