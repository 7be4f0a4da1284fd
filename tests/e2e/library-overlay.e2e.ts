// The model library overlay in Chromium on the built page (QM_DIST_DIR, default
// build/dist), with a stand-in for the host's command bridge that answers from
// a prepared models folder: folder choice, cards and thumbnails, search,
// the thumbnail cache across a reload, adding models and the failures shown.
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium } from './support/chromium';
import { WAIT_LIMIT_MS } from './support/processes';
import { startStaticServer, type StaticServer } from './support/static-server';
import { fakeHostForFolder, installFakeHost, type FakeHostData } from './support/library-fake-host/fake-host';
import { fixturesDir, repoRoot } from './support/paths';

const distDir = process.env.QM_DIST_DIR ?? resolve(repoRoot, 'build', 'dist');

let browser: Browser;
let server: StaticServer;
let models: string;
let host: FakeHostData;

beforeAll(async () => {
  models = mkdtempSync(join(tmpdir(), 'qm-library-'));
  mkdirSync(join(models, 'Heroes'));
  const figure = join(fixturesDir, 'figure.qm3d');
  copyFileSync(figure, join(models, 'Figure.qm3d'));
  copyFileSync(figure, join(models, 'Heroes', 'Knight.QM3D'));
  writeFileSync(join(models, 'broken.qm3d'), '{"format": "Quillmoor3DNativeRig", ');
  writeFileSync(join(models, 'Marked.qm3d'), '\uFEFF' + readFileSync(figure, 'utf8'));
  host = fakeHostForFolder(models);
  browser = await launchChromium();
  server = await startStaticServer(distDir);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  rmSync(models, { recursive: true, force: true });
});

interface LibraryPage {
  page: Page;
  alerts: string[];
  consoleErrors: string[];
}

async function openLibraryPage(context: BrowserContext, data: FakeHostData | null): Promise<LibraryPage> {
  const page = await context.newPage();
  const alerts: string[] = [];
  const consoleErrors: string[] = [];
  page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    void dialog.accept();
  });
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  if (data) await installFakeHost(page, data);
  await page.goto(`${server.url}/`);
  await page.waitForFunction(() => typeof (window as unknown as Record<string, unknown>)['quillmoorAddQM3DText'] === 'function');
  return { page, alerts, consoleErrors };
}

const hostCalls = (page: Page): Promise<[string, unknown][]> => page.evaluate(() => window.__fakeHostCalls ?? []);
const text = (page: Page, selector: string): Promise<string> => page.locator(selector).innerText();

/** Each card's name, path and thumbnail state, in grid order. */
function cards(page: Page) {
  return page.$$eval('#qmLibGrid .qmLibCard', (els) =>
    els.map((el) => ({
      name: el.querySelector('.qmLibName')!.textContent,
      path: el.querySelector('.qmLibPath')!.textContent,
      shown: (el as HTMLElement).style.display !== 'none',
      checked: (el.querySelector('.qmLibCheck') as HTMLInputElement).checked,
      thumb: el.querySelector('img.qmLibThumb')?.getAttribute('alt') ?? el.querySelector('.qmLibBad')!.textContent,
    })),
  );
}

const scanEnded = (page: Page) =>
  page.waitForFunction(
    () =>
      (window.__fakeHostCalls ?? []).some(([name]) => name === 'scan_models') &&
      document.getElementById('qmLibBusy')!.textContent === '' &&
      ![...document.querySelectorAll('#qmLibGrid .qmLibBad')].some((el) => el.textContent === 'Loading…'),
    undefined,
    { timeout: WAIT_LIMIT_MS },
  );

/** Colour of a thumbnail's corner and of its centre, decoded from its data URL. */
function thumbnailPixels(page: Page, alt: string) {
  return page.evaluate(async (name) => {
    const image = [...document.querySelectorAll<HTMLImageElement>('img.qmLibThumb')].find((el) => el.alt === name)!;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d')!;
    context.drawImage(image, 0, 0);
    const at = (x: number, y: number) => [...context.getImageData(x, y, 1, 1).data.slice(0, 3)];
    return { width: image.naturalWidth, height: image.naturalHeight, src: image.src.slice(0, 23), corner: at(2, 2), centre: at(160, 160) };
  }, alt);
}

const exportRowCount = (page: Page) => page.locator('#exportObjectList .export-object-row').count();

describe('library overlay with a fake host', () => {
  let context: BrowserContext;
  let lib: LibraryPage;

  beforeAll(async () => {
    context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    context.setDefaultTimeout(WAIT_LIMIT_MS);
    lib = await openLibraryPage(context, { ...host, chooseAnswer: null });
  });
  afterAll(async () => context?.close());

  it('starts closed with no folder, and opening it scans nothing', async () => {
    const { page } = lib;
    expect(await page.locator('#qmLibraryOverlay').isVisible()).toBe(false);
    expect(await text(page, '#qmLibFolderBar')).toBe('No models folder selected.');
    expect(await page.locator('#qmLibFolderBar').getAttribute('title')).toBeNull();
    await page.click('#qmLibraryButton');
    expect(await page.locator('#qmLibraryOverlay').isVisible()).toBe(true);
    expect(await text(page, '#qmLibCount')).toBe('0 models');
    expect(await text(page, '#qmLibAdd')).toBe('Add Selected to Scene (0)');
    expect(await page.locator('#qmLibAdd').isDisabled()).toBe(true);
    expect(await text(page, '#qmLibEmpty')).toBe('Choose the folder that contains your .qm3d files.');
    // Refresh without a folder: no host call, no busy text.
    await page.click('#qmLibRefresh');
    expect(await hostCalls(page)).toEqual([]);
    // The LIBRARY button stays on top of the open overlay.
    const box = (await page.locator('#qmLibraryButton').boundingBox())!;
    expect(await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.id, [box.x + box.width / 2, box.y + box.height / 2])).toBe(
      'qmLibraryButton',
    );
    // (the page asks for a favicon, which the static server does not have)
    expect(lib.consoleErrors.filter((line) => !line.startsWith('Failed to load resource'))).toEqual([]);
  });

  it('ignores a cancelled folder dialog', async () => {
    const { page } = lib;
    await page.click('#qmLibFolderBtn');
    await page.waitForFunction(() => window.__fakeHostCalls!.length === 1);
    await page.waitForTimeout(100);
    expect(await hostCalls(page)).toEqual([['choose_models_folder', null]]);
    expect(await text(page, '#qmLibFolderBar')).toBe('No models folder selected.');
    expect(await page.evaluate(() => localStorage.getItem('qm3d.library.folder'))).toBeNull();
  });

  it('chooses a folder, remembers it and shows one card per file with its thumbnail', async () => {
    const { page } = lib;
    await page.evaluate((folder) => {
      window.__fakeHost!.chooseAnswer = folder;
      window.__fakeHostCalls!.length = 0;
    }, models);
    await page.click('#qmLibFolderBtn');
    await scanEnded(page);
    expect(await page.evaluate(() => localStorage.getItem('qm3d.library.folder'))).toBe(models);
    expect(await text(page, '#qmLibFolderBar')).toBe(`Models: ${models}`);
    expect(await page.locator('#qmLibFolderBar').getAttribute('title')).toBe(models);
    expect(await text(page, '#qmLibCount')).toBe('4 models');
    expect(await page.locator('#qmLibEmpty').isVisible()).toBe(false);
    expect(await cards(page)).toEqual([
      { name: 'broken', path: 'broken.qm3d', shown: true, checked: false, thumb: 'Preview unavailable' },
      { name: 'Figure', path: 'Figure.qm3d', shown: true, checked: false, thumb: 'Figure.qm3d' },
      { name: 'Knight', path: 'Heroes/Knight.QM3D', shown: true, checked: false, thumb: 'Knight.QM3D' },
      { name: 'Marked', path: 'Marked.qm3d', shown: true, checked: false, thumb: 'Preview unavailable' },
    ]);
    const calls = await hostCalls(page);
    expect(calls.map(([name]) => name)).toEqual(['choose_models_folder', 'scan_models', ...Array(4).fill('read_model_text')]);
    expect(calls[1]).toEqual(['scan_models', { folder: models }]);
    // One console error per failed thumbnail (not JSON; byte-order mark).
    expect(lib.consoleErrors.filter((line) => line.includes('no thumbnail'))).toHaveLength(2);

    const pixels = await thumbnailPixels(page, 'Figure.qm3d');
    expect(pixels.width).toBe(320);
    expect(pixels.height).toBe(320);
    expect(pixels.src).toBe('data:image/jpeg;base64,');
    pixels.corner.forEach((c) => expect(Math.abs(c - 0xd7)).toBeLessThanOrEqual(3));
    expect(pixels.centre.some((c) => Math.abs(c - 0xd7) > 12)).toBe(true);
  });

  it('filters the cards by name and path, without regard to case', async () => {
    const { page } = lib;
    const shownNames = async () => (await cards(page)).filter((card) => card.shown).map((card) => card.name);
    const cases: [string, (string | null)[]][] = [
      ['  HEROES/ ', ['Knight']],
      ['qm3d', ['broken', 'Figure', 'Knight', 'Marked']],
      ['qm3d heroes', ['Knight']],
      ['nothing', []],
      ['', ['broken', 'Figure', 'Knight', 'Marked']],
    ];
    for (const [query, names] of cases) {
      await page.fill('#qmLibSearch', query);
      expect(await shownNames(), query).toEqual(names);
    }
  });

  it('selects with clicks and Select All, and adds the ticked models in order', async () => {
    const { page } = lib;
    const rowsBefore = await exportRowCount(page);
    await page.locator('.qmLibCard', { hasText: 'Knight' }).locator('.qmLibName').click();
    await page.locator('.qmLibCard', { hasText: 'Figure' }).locator('.qmLibCheck').click();
    expect((await cards(page)).map((card) => card.checked)).toEqual([false, true, true, false]);
    expect(await page.locator('.qmLibCard.checked').count()).toBe(2);
    expect(await text(page, '#qmLibAdd')).toBe('Add Selected to Scene (2)');
    // A second click on the name unticks, a third ticks again.
    await page.locator('.qmLibCard', { hasText: 'Knight' }).locator('.qmLibName').click();
    expect(await text(page, '#qmLibAdd')).toBe('Add Selected to Scene (1)');
    await page.locator('.qmLibCard', { hasText: 'Knight' }).locator('.qmLibBad, .qmLibThumb').click();
    await page.evaluate(() => (window.__fakeHostCalls!.length = 0));

    await page.click('#qmLibAdd');
    await page.waitForFunction(() => !document.getElementById('qmLibraryOverlay')!.classList.contains('open'), undefined, { timeout: WAIT_LIMIT_MS });
    expect((await hostCalls(page)).map(([, args]) => (args as { path: string }).path)).toEqual([
      join(models, 'Figure.qm3d'),
      join(models, 'Heroes', 'Knight.QM3D'),
    ]);
    expect(await exportRowCount(page)).toBeGreaterThanOrEqual(rowsBefore + 2);
    expect(await text(page, '#qmLibAdd')).toBe('Add Selected to Scene (0)');
    expect(await page.locator('#qmLibAdd').isDisabled()).toBe(true);
    expect(await text(page, '#qmLibBusy')).toBe('');
    expect(lib.alerts).toEqual([]);

    // Reopening while cards exist scans nothing.
    await page.evaluate(() => (window.__fakeHostCalls!.length = 0));
    await page.click('#qmLibraryButton');
    expect(await hostCalls(page)).toEqual([]);
  });

  it('stops at the first failed model, keeps the selection and shows the error', async () => {
    const { page } = lib;
    const rowsBefore = await exportRowCount(page);
    await page.click('#qmLibClear');
    // Figure, then Marked (a byte-order mark, which the JSON reader refuses), then Knight: Knight is never read.
    for (const name of ['Figure', 'Marked', 'Knight']) await page.locator('.qmLibCard', { hasText: name }).locator('.qmLibMeta').click();
    await page.evaluate(() => (window.__fakeHostCalls!.length = 0));
    await page.click('#qmLibAdd');
    await page.waitForFunction(() => document.getElementById('qmLibBusy')!.textContent === '' && !(document.getElementById('qmLibAdd') as HTMLButtonElement).disabled, undefined, {
      timeout: WAIT_LIMIT_MS,
    });
    expect(lib.alerts).toHaveLength(1);
    expect(lib.alerts[0]).toMatch(/^Could not add one of the selected models: SyntaxError: /);
    expect((await hostCalls(page)).map(([, args]) => (args as { path: string }).path)).toEqual([
      join(models, 'Figure.qm3d'),
      join(models, 'Marked.qm3d'),
    ]);
    expect(await exportRowCount(page)).toBeGreaterThan(rowsBefore);
    expect(await page.locator('#qmLibraryOverlay').isVisible()).toBe(true);
    expect(await text(page, '#qmLibAdd')).toBe('Add Selected to Scene (3)');

    // A host read error is shown as the host's text.
    await page.click('#qmLibClear');
    await page.evaluate((path) => delete window.__fakeHost!.files[path], join(models, 'Figure.qm3d'));
    await page.locator('.qmLibCard', { hasText: 'Figure' }).locator('.qmLibMeta').click();
    await page.click('#qmLibAdd');
    await page.waitForFunction((count) => document.getElementById('qmLibBusy')!.textContent === '' && count >= 0, lib.alerts.length);
    await expect.poll(() => lib.alerts.length).toBe(2);
    expect(lib.alerts[1]).toBe('Could not add one of the selected models: Could not read model: No such file or directory (os error 2)');
  });

  it('shows the host error of a folder that is gone, keeping the count', async () => {
    const { page } = lib;
    await page.evaluate((folder) => {
      window.__fakeHost!.folders[folder] = 'That models folder no longer exists.';
    }, models);
    await page.click('#qmLibRefresh');
    await page.waitForFunction(() => document.getElementById('qmLibEmpty')!.textContent === 'That models folder no longer exists.');
    expect(await page.locator('#qmLibEmpty').isVisible()).toBe(true);
    expect(await page.locator('#qmLibGrid .qmLibCard').count()).toBe(0);
    expect(await text(page, '#qmLibCount')).toBe('4 models');
    expect(await text(page, '#qmLibBusy')).toBe('');
  });

  it('after a reload, scans the remembered folder once opened and takes thumbnails from the cache', async () => {
    await lib.page.close();
    const again = await openLibraryPage(context, host);
    const { page } = again;
    expect(await text(page, '#qmLibFolderBar')).toBe(`Models: ${models}`);
    expect(await hostCalls(page)).toEqual([]);
    await page.click('#qmLibraryButton');
    await scanEnded(page);
    expect((await cards(page)).map((card) => card.thumb)).toEqual(['Preview unavailable', 'Figure.qm3d', 'Knight.QM3D', 'Preview unavailable']);
    // Only the two files whose thumbnail failed are read again.
    expect((await hostCalls(page)).filter(([name]) => name === 'read_model_text').map(([, args]) => (args as { path: string }).path)).toEqual([
      join(models, 'broken.qm3d'),
      join(models, 'Marked.qm3d'),
    ]);
    const stored = await page.evaluate(
      () =>
        new Promise<{ stores: string[]; keys: string[] }>((resolve, reject) => {
          const request = indexedDB.open('Quillmoor3DLibraryCache', 1);
          request.onerror = () => reject(request.error);
          request.onsuccess = () => {
            const db = request.result;
            const keys = db.transaction('thumbs').objectStore('thumbs').getAllKeys();
            keys.onsuccess = () => resolve({ stores: [...db.objectStoreNames], keys: keys.result.map(String) });
          };
        }),
    );
    const figure = host.folders[models] as { path: string; modified: number; size: number }[];
    expect(stored.stores).toEqual(['thumbs']);
    expect(stored.keys.sort()).toEqual(
      figure.filter((entry) => /Figure|Knight/.test(entry.path)).map((entry) => `${entry.path}|${entry.modified}|${entry.size}`).sort(),
    );
    await page.close();
  });
});

describe('library overlay outside the desktop host', () => {
  it('opens, and a remembered folder fails at its first host call with a description', async () => {
    const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
    context.setDefaultTimeout(WAIT_LIMIT_MS);
    try {
      await context.addInitScript((folder) => localStorage.setItem('qm3d.library.folder', folder), models);
      const lib = await openLibraryPage(context, null);
      const { page } = lib;
      await page.click('#qmLibraryButton');
      await page.waitForFunction(() => document.getElementById('qmLibBusy')!.textContent === '');
      expect(await text(page, '#qmLibEmpty')).toMatch(/desktop host is not available/);
      expect(await text(page, '#qmLibCount')).toBe('0 models');
      // Models Folder fails quietly to the console.
      await page.click('#qmLibFolderBtn');
      await expect.poll(() => lib.consoleErrors.some((line) => line.includes('could not be chosen'))).toBe(true);
      expect(await text(page, '#qmLibFolderBar')).toBe(`Models: ${models}`);
    } finally {
      await context.close();
    }
  });
});
