// The page's form controls as the real program draws them, measured in
// screenshots and held to what Chromium draws for the same page: a library
// card's checkbox is a light box, unticked and ticked with its white accent,
// and the Scene Zoom slider's unfilled track stands out from the dark panel.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, openPage } from './support/chromium';
import { fakeHostForFolder, installFakeHost } from './support/library-fake-host/fake-host';
import { fixturesDir, repoRoot } from './support/paths';
import { meanBrightness, type Rect } from './support/png-pixels';
import { WAIT_LIMIT_MS, waitFor } from './support/processes';
import { startStaticServer, type StaticServer } from './support/static-server';
import { ProgramSession } from './support/webdriver';

const distDir = process.env.QM_DIST_DIR ?? resolve(repoRoot, 'build', 'dist');
const shots = mkdtempSync(join(tmpdir(), 'qm-controls-'));

/** Runs a script in the page and gives its result, in either engine. */
type Run = <T>(script: string) => Promise<T>;

const rectOf = (run: Run, selector: string): Promise<Rect> =>
  run<Rect>(`const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };`);

const inset = (r: Rect, by: number): Rect => ({ x: r.x + by, y: r.y + by, width: r.width - 2 * by, height: r.height - 2 * by });

interface SliderLook {
  /** The unfilled track, right of the thumb. */
  track: number;
  /** The panel just above the slider. */
  panel: number;
}

/** The Scene Zoom slider (value 1 of 0.05 to 5: the thumb sits near the left). */
async function sliderLook(run: Run, screenshot: () => Promise<Buffer>, name: string): Promise<SliderLook> {
  const slider = await rectOf(run, '#modelScale');
  const png = join(shots, `${name}-slider.png`);
  writeFileSync(png, await screenshot());
  const middle = Math.round(slider.y + slider.height / 2);
  const across = { x: slider.x + slider.width * 0.55, width: slider.width * 0.35 };
  return {
    track: meanBrightness(png, { ...across, y: middle - 1, height: 2 }),
    panel: meanBrightness(png, { ...across, y: slider.y - 5, height: 2 }),
  };
}

interface CheckboxLook {
  unticked: number;
  tickedCorner: number;
  ticked: number;
}

/** The first library card's checkbox, unticked and then ticked by a click on the card. */
async function checkboxLook(run: Run, screenshot: () => Promise<Buffer>, click: (css: string) => Promise<void>, name: string): Promise<CheckboxLook> {
  const box = await rectOf(run, '.qmLibCard .qmLibCheck');
  const unticked = join(shots, `${name}-unticked.png`);
  writeFileSync(unticked, await screenshot());
  await click('.qmLibCard .qmLibName');
  await waitFor('the ticked box', async () => ((await run<boolean>(`return document.querySelector('.qmLibCheck').checked`)) ? true : undefined));
  await new Promise((r) => setTimeout(r, 300));
  const ticked = join(shots, `${name}-ticked.png`);
  writeFileSync(ticked, await screenshot());
  const inner = inset(box, 5);
  return {
    unticked: meanBrightness(unticked, inner),
    tickedCorner: meanBrightness(ticked, { ...inner, width: 3, height: 3 }),
    ticked: meanBrightness(ticked, inner),
  };
}

describe('form controls', () => {
  let session: ProgramSession;
  let browser: Browser;
  let server: StaticServer;
  let page: Page;
  let models: string;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'controls' });
    models = join(session.home, 'models');
    mkdirSync(models, { recursive: true });
    copyFileSync(join(fixturesDir, 'figure.qm3d'), join(models, 'Figure.qm3d'));
    browser = await launchChromium();
    server = await startStaticServer(distDir);
  });
  afterAll(async () => {
    await session?.quit();
    await browser?.close();
    await server?.close();
  });

  const program: Run = (script) => session.execute(script);
  const chromium: Run = (script) => page.evaluate(`(() => { ${script} })()`);

  it('show the Scene Zoom slider with its unfilled track standing out from the panel', async () => {
    const opened = await openPage(browser, `${server.url}/`);
    page = opened.page;
    const inProgram = await sliderLook(program, () => session.screenshot(), 'program');
    const inChromium = await sliderLook(chromium, () => page.screenshot(), 'chromium');
    console.log('slider', inProgram, inChromium);
    for (const look of [inProgram, inChromium]) expect(look.track - look.panel).toBeGreaterThan(15);
    await opened.close();
  });

  it('show a library card checkbox as a light box, unticked and ticked with its white accent', async () => {
    await session.execute(`localStorage.setItem('qm3d.library.folder', arguments[0]); location.reload();`, models);
    await waitFor('the reloaded page', async () =>
      ((await session.execute(`return document.readyState === 'complete' && !!document.getElementById('qmLibraryButton')`)) ? true : undefined));
    await session.click('#qmLibraryButton');
    await waitFor('the card', async () => ((await session.execute(`return !!document.querySelector('.qmLibCard img.qmLibThumb')`)) ? true : undefined));
    const inProgram = await checkboxLook(program, () => session.screenshot(), (css) => session.click(css), 'program');

    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    context.setDefaultTimeout(WAIT_LIMIT_MS);
    page = await context.newPage();
    await installFakeHost(page, fakeHostForFolder(models));
    await context.addInitScript((folder) => localStorage.setItem('qm3d.library.folder', folder), models);
    await page.goto(`${server.url}/`);
    await page.click('#qmLibraryButton');
    await page.waitForSelector('.qmLibCard img.qmLibThumb', { timeout: WAIT_LIMIT_MS });
    const inChromium = await checkboxLook(chromium, () => page.screenshot(), (css) => page.click(css), 'chromium');
    await context.close();

    console.log('checkbox', inProgram, inChromium);
    for (const look of [inProgram, inChromium]) {
      expect(look.unticked).toBeGreaterThan(220);
      expect(look.tickedCorner).toBeGreaterThan(220);
      expect(look.ticked).toBeGreaterThan(120);
      expect(look.ticked).toBeLessThan(look.unticked - 15); // the check mark
    }
  });
});
