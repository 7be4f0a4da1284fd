// Builds the page with the gizmo probe (entry.ts) as its entry: the real markup
// and start-up, plus read-only access to the gizmo state for browser suites.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { build } from 'vite';
import { repoRoot } from '../paths';

export async function buildGizmoProbe(): Promise<string> {
  const frontendDir = resolve(repoRoot, 'frontend');
  const entry = resolve(repoRoot, 'tests/e2e/support/gizmo-probe/entry.ts');
  const outDir = mkdtempSync(join(tmpdir(), 'qm-gizmo-probe-'));
  await build({
    configFile: false,
    root: frontendDir,
    base: '/',
    publicDir: false,
    logLevel: 'warn',
    plugins: [
      {
        name: 'gizmo-probe-entry',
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
