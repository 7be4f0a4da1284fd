// Debian's Chromium through playwright-core, for suites that test the built page
// outside the desktop host. WebGL runs on SwiftShader (software).
import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type ConsoleMessage, type Page } from 'playwright-core';
import { WAIT_LIMIT_MS } from './processes';

const chromiumExecutable = '/usr/bin/chromium';

const chromiumArgs: readonly string[] = [
  '--no-sandbox',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

/** A headless Chromium with a fresh temporary profile. */
export function launchChromium(extraArgs: readonly string[] = []): Promise<Browser> {
  return chromium.launch({ executablePath: chromiumExecutable, headless: true, args: [...chromiumArgs, ...extraArgs] });
}

export interface OpenedPage {
  context: BrowserContext;
  page: Page;
  /** Console messages of the page, in order, as "type: text". */
  consoleLines: string[];
  /** Uncaught exceptions of the page. */
  pageErrors: Error[];
  close(): Promise<void>;
}

export interface OpenPageOptions extends BrowserContextOptions {
  /** Runs before the page loads, in a fresh context (e.g. a CDP emulation). */
  beforeLoad?: (page: Page, context: BrowserContext) => Promise<void>;
  /** What `goto` waits for; default "load". */
  waitUntil?: 'load' | 'domcontentloaded' | 'networkidle';
}

/** Opens `url` in its own context (viewport 1440 × 900 unless given) and collects its console. */
export async function openPage(browser: Browser, url: string, options: OpenPageOptions = {}): Promise<OpenedPage> {
  const { beforeLoad, waitUntil = 'load', ...contextOptions } = options;
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, ...contextOptions });
  // Playwright's 30 s default is too short for software WebGL on a loaded machine.
  context.setDefaultTimeout(WAIT_LIMIT_MS);
  const page = await context.newPage();
  const consoleLines: string[] = [];
  const pageErrors: Error[] = [];
  page.on('console', (message: ConsoleMessage) => consoleLines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => pageErrors.push(error));
  if (beforeLoad) await beforeLoad(page, context);
  await page.goto(url, { waitUntil });
  return { context, page, consoleLines, pageErrors, close: () => context.close() };
}
