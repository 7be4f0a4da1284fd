// The skinning kernel benchmark in the real program's web view: the program
// keeps to its own page, so the benchmark's module, served by Vite on
// 127.0.0.1, is imported into that page; the C++ reference runs beside it for
// the ratio.
// Run: xvfb-run -a npx vite-node bench/skinning/webview.ts
import { fileURLToPath } from 'node:url';
import { dirname } from 'node:path';
import { createServer } from 'vite';
import { freePort, waitFor } from '../../tests/e2e/support/processes';
import { ProgramSession } from '../../tests/e2e/support/webdriver';

const port = await freePort();
const server = await createServer({ root: dirname(fileURLToPath(import.meta.url)), configFile: false, logLevel: 'warn', server: { host: '127.0.0.1', port, strictPort: true, cors: true } });
await server.listen();
const session = await ProgramSession.start({ label: 'skinning-bench' });
try {
  await session.importModule(`http://127.0.0.1:${port}/browser.ts`, ['result']);
  const result = await waitFor('the skinning result', async () => (await session.execute<unknown>('return window.skinningBenchmarkResult ?? undefined')) ?? undefined, 300_000);
  console.log('web view kernel:', JSON.stringify(result));
} finally {
  await session.quit();
  await server.close();
}
