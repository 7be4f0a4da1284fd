// Builds the page for the shell suite: the real markup, the real main.ts and the
// real page-shell and viewport modules, with one change: every function that
// main.ts imports from outside frontend/shell/ and frontend/viewport/ (the other
// subsystems' operations and start-up steps) is replaced by a stand-in of
// spies.ts that records its call, so the shell is tested on its own.
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import { build, type Plugin } from 'vite';
import { repoRoot } from '../paths';

const frontendDir = resolve(repoRoot, 'frontend');
const mainFile = resolve(frontendDir, 'main.ts');
const entryFile = resolve(repoRoot, 'tests/e2e/support/shell-harness/entry.ts');
const spiesFile = resolve(repoRoot, 'tests/e2e/support/shell-harness/spies.ts');
const stubPrefix = '\0shell-harness-stub:';

/** The names that main.ts imports from `source` (type-only imports aside). */
function namesImportedByMain(source: string): string[] {
  const text = readFileSync(mainFile, 'utf8');
  const names: string[] = [];
  for (const match of text.matchAll(/import\s+([^'";]+?)\s+from\s+['"]([^'"]+)['"]/g)) {
    if (match[2] !== source) continue;
    const clause = match[1].trim();
    if (clause.startsWith('type ')) continue;
    const braces = /^\{([^}]*)\}$/.exec(clause);
    if (!braces) throw new Error(`main.ts imports "${source}" as "${clause}"; the shell harness stubs only named imports`);
    for (const part of braces[1].split(',')) {
      const name = part.trim().split(/\s+as\s+/)[0];
      if (name && !name.startsWith('type ')) names.push(name);
    }
  }
  return names;
}

function entryPlugin(): Plugin {
  return {
    name: 'shell-harness-entry',
    transformIndexHtml: {
      order: 'pre',
      handler: (html) => {
        const replaced = html.replace('src="./main.ts"', `src="${relative(frontendDir, entryFile)}"`);
        if (replaced === html) throw new Error('index.html no longer loads ./main.ts');
        return replaced;
      },
    },
  };
}

// Viewport modules that belong to other subsystems (stubbed like any other
// subsystem's).
const subsystemViewportModules = new Set(['./viewport/backdrops', './viewport/camera-views']);

function isShellModule(source: string): boolean {
  if (source.startsWith('./shell/')) return true;
  return source.startsWith('./viewport/') && !subsystemViewportModules.has(source);
}

function isolateShellPlugin(): Plugin {
  return {
    name: 'shell-harness-isolate',
    enforce: 'pre',
    resolveId(source, importer) {
      if (importer !== mainFile || isShellModule(source)) return null;
      return stubPrefix + source;
    },
    load(id) {
      if (!id.startsWith(stubPrefix)) return null;
      const source = id.slice(stubPrefix.length);
      const stubs = namesImportedByMain(source).map(
        (name) => `export function ${name}(...args) { return standIn(${JSON.stringify(name)}, args); }`,
      );
      return [`import { standIn } from ${JSON.stringify(spiesFile)};`, ...stubs].join('\n');
    },
  };
}

/** Builds the harness page into a fresh temporary folder and returns it. */
export async function buildShellHarness(): Promise<string> {
  const outDir = mkdtempSync(join(tmpdir(), 'qm-shell-harness-'));
  await build({
    configFile: false,
    root: frontendDir,
    base: '/',
    publicDir: false,
    logLevel: 'warn',
    plugins: [entryPlugin(), isolateShellPlugin()],
    build: { outDir, emptyOutDir: true, target: 'es2022', modulePreload: { polyfill: false }, chunkSizeWarningLimit: 4096 },
  });
  return outDir;
}
