// The nesting-depth benchmark in the real program's web view and in Chromium:
// this folder's page served by Vite on 127.0.0.1; the program keeps to its own
// page, so there the page's module is imported into it.
// Run: xvfb-run -a npx vite-node bench/stack-depth/webview.ts
import { fileURLToPath } from 'node:url';
import { dirname } from 'node:path';
import { createServer } from 'vite';
import { launchChromium } from '../../tests/e2e/support/chromium';
import { freePort, waitFor } from '../../tests/e2e/support/processes';
import { ProgramSession } from '../../tests/e2e/support/webdriver';
import { reportProgramOnly } from '../support/table';

const port = await freePort();
const server = await createServer({ root: dirname(fileURLToPath(import.meta.url)), configFile: false, logLevel: 'warn', server: { host: '127.0.0.1', port, strictPort: true, cors: true } });
await server.listen();
const page = `http://127.0.0.1:${port}/index.html`;
try {
  const session = await ProgramSession.start({ label: 'stack-depth-bench' });
  try {
    await session.importModule(`http://127.0.0.1:${port}/browser.ts`, ['result']);
    const result = await waitFor('the web view result', async () => (await session.execute<unknown>('return window.stackDepthResult ?? undefined')) ?? undefined, 600_000);
    reportProgramOnly('stack-depth', `deepest chain each walk survives in the web view: ${JSON.stringify(result)}`);
  } finally {
    await session.quit();
  }
  const browser = await launchChromium();
  try {
    const tab = await browser.newPage();
    await tab.goto(page);
    await tab.waitForFunction(() => (window as unknown as Record<string, unknown>)['stackDepthResult'], undefined, { timeout: 600_000 });
    const result = await tab.evaluate(() => (window as unknown as Record<string, unknown>)['stackDepthResult']);
    reportProgramOnly('stack-depth', `the same in Chromium, for comparison: ${JSON.stringify(result)}`);
  } finally {
    await browser.close();
  }
} finally {
  await server.close();
}
