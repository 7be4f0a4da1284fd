// Builds the real page with another entry module in place of main.ts: the real
// markup and start-up, plus whatever state the entry exposes to a browser suite.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { build } from 'vite';
import { repoRoot } from './paths';

/** Builds the page with `entryPath` (relative to the repository) as its entry; the output folder. */
export async function buildProbePage(label: string, entryPath: string): Promise<string> {
  const frontendDir = resolve(repoRoot, 'frontend');
  const entry = resolve(repoRoot, entryPath);
  const outDir = mkdtempSync(join(tmpdir(), `qm-${label}-`));
  await build({
    configFile: false,
    root: frontendDir,
    base: '/',
    publicDir: false,
    logLevel: 'warn',
    plugins: [
      {
        name: `${label}-entry`,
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
