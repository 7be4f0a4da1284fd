// Builds the page with an entry that runs the page's own start-up and then
// exposes the model scene's state to the suite: the real markup and modules,
// only the entry differs.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { build } from 'vite';
import { repoRoot } from '../paths';

export async function buildSceneHarness(): Promise<string> {
  const frontendDir = resolve(repoRoot, 'frontend');
  const entry = resolve(repoRoot, 'tests/e2e/support/scene-harness/entry.ts');
  const outDir = mkdtempSync(join(tmpdir(), 'qm-scene-harness-'));
  await build({
    configFile: false,
    root: frontendDir,
    base: '/',
    publicDir: false,
    logLevel: 'warn',
    plugins: [
      {
        name: 'scene-harness-entry',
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
