// Builds the real page with an entry that runs the page's own start-up and then
// exposes the camera and the backdrop's scene objects to the suite.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { build } from 'vite';
import { repoRoot } from '../paths';

export async function buildViewportExtrasHarness(): Promise<string> {
  const frontendDir = resolve(repoRoot, 'frontend');
  const entry = resolve(repoRoot, 'tests/e2e/support/viewport-extras-harness/entry.ts');
  const outDir = mkdtempSync(join(tmpdir(), 'qm-viewport-extras-harness-'));
  await build({
    configFile: false,
    root: frontendDir,
    base: '/',
    publicDir: false,
    logLevel: 'warn',
    plugins: [
      {
        name: 'viewport-extras-harness-entry',
        transformIndexHtml: {
          order: 'pre',
          handler: (html) => {
            const replaced = html.replace('src="./main.ts"', `src="${relative(frontendDir, entry)}"`);
            if (replaced === html) throw new Error('index.html no longer loads ./main.ts');
            return replaced;
          },
        },
      },
    ],
    build: { outDir, emptyOutDir: true, target: 'es2022', modulePreload: { polyfill: false }, chunkSizeWarningLimit: 4096 },
  });
  return outDir;
}
