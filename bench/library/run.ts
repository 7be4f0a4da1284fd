// The model library at speed, in the real program under the virtual display,
// beside the program as it was before one renderer served a whole scan
// (BASELINE_COMMIT, built once into a temporary folder):
//   - 200 QM3D models in 40 folders (300 to 3,000 vertices): folder opened →
//     all cards shown, cold cache and warm after a restart; per-thumbnail
//     median; longest stall of the page during the cold scan; WebGL contexts
//     made; whether both builds give the same pictures;
//   - scan_models answered to the page against GNU find -iname, 20,000 and
//     200,000 files and a chain 5,000 folders deep, warm, rounds alternating,
//     with the load; 20,000 entries without thumbnails listed;
//   - one 50 MB model: the host's read against building its reply, the page's
//     parse and its longest stall until the card's picture shows.
// Run: xvfb-run -a -s "-screen 0 1920x1200x24" npx vite-node bench/library/run.ts
// Environment: BASELINE_COMMIT (default below), SKIP_BASELINE=1, SKIP_BIG_TREE=1,
// ONLY_SCAN=1 (just scan_models against find).
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { automationBinary, buildDir, repoRoot } from '../../tests/e2e/support/paths';
import { makeHome } from '../../tests/e2e/support/processes';
import { ProgramSession } from '../../tests/e2e/support/webdriver';
import { makeLibrary, makeLibraryModel, writeLibrary } from '../../tools/fixtures/library-models';

const BASELINE_COMMIT = process.env.BASELINE_COMMIT ?? '14d4d8c';
const LIBRARY_MODELS = 200;
const LIBRARY_FOLDERS = 40;

const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : (sorted[Math.floor((sorted.length - 1) / 2)] as number);
};
const log = (line: string): void => console.error(`[library bench] ${line}`);

/** The automation build of `commit`, made once under the system's temporary folder. */
function baselineBinary(commit: string): string {
  const hash = execFileSync('git', ['rev-parse', '--short', commit], { cwd: repoRoot, encoding: 'utf8' }).trim();
  const root = join(tmpdir(), `qm-library-bench-baseline-${hash}`);
  const binary = join(root, 'build', 'quillmoor3d-poser-automation');
  if (existsSync(binary)) return binary;
  log(`building the baseline ${hash} in ${root} (once)`);
  rmSync(root, { recursive: true, force: true });
  mkdirSync(join(root, 'source'), { recursive: true });
  execFileSync('bash', ['-c', `git -C "${repoRoot}" archive ${hash} | tar -x -C "${join(root, 'source')}"`]);
  symlinkSync(join(repoRoot, 'node_modules'), join(root, 'source', 'node_modules'));
  execFileSync('cmake', ['-S', join(root, 'source'), '-B', join(root, 'build'), '-DCMAKE_BUILD_TYPE=RelWithDebInfo', '-DQUILLMOOR_TESTS=OFF'], { stdio: 'ignore' });
  execFileSync('cmake', ['--build', join(root, 'build'), '--target', 'quillmoor3d-poser-automation', '-j4'], { stdio: 'ignore' });
  return binary;
}

// ---- the page's side: probes installed before LIBRARY is pressed -----------------

const INSTALL_PROBES = `
  const bench = { start: performance.now(), thumbs: [], gaps: [], contexts: 0, lost: false };
  window.__bench = bench;
  const viewport = document.querySelector('canvas');
  viewport?.addEventListener('webglcontextlost', () => { bench.lost = true; });
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    const had = this.__benchContext;
    const context = getContext.call(this, kind, ...rest);
    if (context && !had && /webgl/.test(kind)) { bench.contexts++; this.__benchContext = true; }
    return context;
  };
  new MutationObserver((records) => {
    const now = performance.now();
    for (const record of records) for (const node of record.addedNodes) {
      if (node.nodeType === 1 && node.matches('img.qmLibThumb')) bench.thumbs.push(now);
    }
  }).observe(document.getElementById('qmLibGrid'), { childList: true, subtree: true });
  let last = performance.now();
  (function tick() {
    const now = performance.now();
    bench.gaps.push(now - last);
    last = now;
    if (!bench.stopped) setTimeout(tick, 0);
  })();
  document.getElementById('qmLibraryButton').click();`;

const SETTLED = `
  const bench = window.__bench;
  const cards = document.querySelectorAll('#qmLibGrid .qmLibCard');
  const count = parseInt(document.getElementById('qmLibCount').textContent, 10);
  if (document.getElementById('qmLibBusy').textContent !== '' || cards.length === 0 || cards.length !== count) return null;
  if ([...document.querySelectorAll('#qmLibGrid .qmLibBad')].some((el) => el.textContent === 'Loading…')) return null;
  bench.stopped = true;
  return {
    total: performance.now() - bench.start,
    cards: cards.length,
    thumbs: bench.thumbs.map((t) => t - bench.start),
    longestStall: Math.max(...bench.gaps),
    stallsOver50: bench.gaps.filter((gap) => gap > 50).length,
    contexts: bench.contexts,
    lost: bench.lost || (document.querySelector('canvas')?.getContext('webgl2')?.isContextLost() ?? false),
    pictures: Object.fromEntries([...document.querySelectorAll('#qmLibGrid .qmLibCard')].map((c) =>
      [c.querySelector('.qmLibPath').textContent, c.querySelector('img.qmLibThumb')?.src ?? '']))
  };`;

interface ScanFigures {
  total: number;
  cards: number;
  thumbs: number[];
  longestStall: number;
  /** Gaps of the page's timer probe longer than 50 ms. */
  stallsOver50: number;
  contexts: number;
  lost: boolean;
  pictures: Record<string, string>;
}

async function waitForScript<T>(session: ProgramSession, script: string, ms: number): Promise<T | null> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await session.execute<T | null>(script);
    if (value) return value;
    if (Date.now() > end) return null;
    await new Promise((r) => setTimeout(r, 250));
  }
}

/** Presses LIBRARY with the folder remembered and waits until every card has settled. */
async function timedLibraryScan(session: ProgramSession, folder: string, ms = 600_000): Promise<ScanFigures> {
  await session.execute(`localStorage.setItem('qm3d.library.folder', arguments[0])`, folder);
  await session.navigate(await session.url());
  await new Promise((r) => setTimeout(r, 1000));
  await session.execute(INSTALL_PROBES);
  const figures = await waitForScript<ScanFigures>(session, SETTLED, ms);
  if (!figures) throw new Error(`the scan of ${folder} did not settle within ${ms} ms`);
  return figures;
}

const perThumbnail = (f: ScanFigures): number => median(f.thumbs.slice(1).map((t, i) => t - (f.thumbs[i] as number)));

interface LibraryRun {
  cold: ScanFigures;
  warm: ScanFigures;
}

async function libraryRun(binary: string, folder: string): Promise<LibraryRun> {
  const home = makeHome('library-bench');
  let session = await ProgramSession.start({ home, binary });
  try {
    const cold = await timedLibraryScan(session, folder);
    await session.quit();
    session = await ProgramSession.start({ home, binary });
    await session.execute(`localStorage.setItem('qm3d.library.folder', arguments[0])`, folder);
    const warm = await timedLibraryScan(session, folder);
    return { cold, warm };
  } finally {
    await session.quit();
    rmSync(home, { recursive: true, force: true });
  }
}

// ---- scan_models against find ------------------------------------------------------

/** `files` model files, ten to a folder, names in mixed case and partly beyond ASCII. */
function makeTree(files: number): string {
  const root = mkdtempSync(join(tmpdir(), `qm-library-bench-tree-${files}-`));
  const stems = ['Robot_', 'hero ', 'Éclair-', 'ΟΔΟΣ ', 'model', 'zebra_', 'Istanbul', 'Knight', 'vase', 'Column'];
  const endings = ['.qm3d', '.QM3D', '.Qm3D'];
  for (let folder = 0; folder * 10 < files; folder++) {
    const dir = join(root, `Collection ${folder % 50}`, `set_${folder}`);
    mkdirSync(dir, { recursive: true });
    for (let k = 0; k < 10 && folder * 10 + k < files; k++) {
      writeFileSync(join(dir, `${stems[k]}${folder}${endings[k % 3]}`), '{}');
    }
  }
  return root;
}

function timeFind(root: string): number {
  const start = performance.now();
  const result = spawnSync('find', [root, '-iname', '*.qm3d'], { stdio: ['ignore', 'ignore', 'inherit'] });
  if (result.status !== 0) throw new Error('find failed');
  return performance.now() - start;
}

async function timeScanFromPage(session: ProgramSession, root: string): Promise<{ ms: number; entries: number }> {
  return session.evaluate(`
    const start = performance.now();
    const list = await quillmoorHost.invoke('scan_models', { folder: args[0] });
    return { ms: performance.now() - start, entries: list.length };`, root);
}

/** Folders named "d", `depth` deep, a model at the bottom; its paths pass PATH_MAX, so it is made a step at a time from within. */
function makeChain(depth: number): string {
  const root = mkdtempSync(join(tmpdir(), 'qm-library-bench-chain-'));
  const back = process.cwd();
  try {
    process.chdir(root);
    for (let i = 0; i < depth; i++) {
      mkdirSync('d');
      process.chdir('d');
    }
    writeFileSync('deep.qm3d', '{}');
  } finally {
    process.chdir(back);
  }
  return root;
}

/** scan_models from the page of each build against find, on one tree, rounds alternating. */
async function scanAgainstFind(binaries: Record<string, string>, label: string, makeRoot: () => string, repetitions: number) {
  const root = makeRoot();
  const sessions: [string, ProgramSession][] = [];
  try {
    for (const [name, binary] of Object.entries(binaries)) {
      const session = await ProgramSession.start({ label: 'scan-bench', binary });
      sessions.push([name, session]);
      await session.setScriptTimeout(600_000);
      await timeScanFromPage(session, root); // warms the caches
    }
    timeFind(root);
    const finds: number[] = [];
    const times: Record<string, number[]> = Object.fromEntries(sessions.map(([name]) => [name, []]));
    const loads: number[] = [];
    let entries = 0;
    for (let i = 0; i < repetitions; i++) {
      for (const [name, session] of sessions) {
        const one = await timeScanFromPage(session, root);
        times[name]!.push(one.ms);
        entries = one.entries;
      }
      finds.push(timeFind(root));
      loads.push(loadavg()[0]!);
    }
    const pages = Object.fromEntries(Object.entries(times).map(([name, t]) => [name, median(t)]));
    return { label, root, find: median(finds), pages, entries, load: median(loads) };
  } finally {
    for (const [, session] of sessions) await session.quit();
    execFileSync('rm', ['-rf', '--', root]);
  }
}

/** Time from LIBRARY to `files` cards in the grid (their pictures still to come). */
async function timeListing(binary: string, files: number, capMs: number): Promise<{ ms: number; cards: number }> {
  const root = makeTree(files);
  const session = await ProgramSession.start({ label: 'listing-bench', binary });
  try {
    await session.execute(`localStorage.setItem('qm3d.library.folder', arguments[0])`, root);
    await session.navigate(await session.url());
    await new Promise((r) => setTimeout(r, 1000));
    await session.execute(`window.__listStart = performance.now(); document.getElementById('qmLibraryButton').click();`);
    const end = Date.now() + capMs;
    for (;;) {
      const state = await session.execute<{ ms: number; cards: number }>(`
        return { ms: performance.now() - window.__listStart, cards: document.querySelectorAll('#qmLibGrid .qmLibCard').length };`);
      if (state.cards >= files || Date.now() > end) return state;
      await new Promise((r) => setTimeout(r, 100));
    }
  } finally {
    await session.quit();
    rmSync(root, { recursive: true, force: true });
  }
}

// ---- one large model -----------------------------------------------------------------

function answerBench(file: string): { read_ms: number; answer_ms: number; general_json_ms: number; reply_bytes: number } {
  const binary = join(buildDir, 'library_answer_bench');
  const libs = execFileSync('pkg-config', ['--libs', 'icu-uc', 'libbrotlidec'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('g++', ['-O2', '-std=c++20', `-I${join(repoRoot, 'src')}`, `-I${repoRoot}`, join(repoRoot, 'bench/library/answer_bench.cpp'), join(buildDir, 'libposer_core.a'), ...libs, '-o', binary]);
  return JSON.parse(execFileSync(binary, [file, '5'], { encoding: 'utf8' }));
}

async function largeModel(binaries: Record<string, string>) {
  const folder = mkdtempSync(join(tmpdir(), 'qm-library-bench-large-'));
  const file = join(folder, 'Large.qm3d');
  const text = JSON.stringify(makeLibraryModel({ vertices: 130_000, preview: true, seed: 9 }));
  writeFileSync(file, text);
  try {
    const host = answerBench(file);
    const pages: Record<string, { card: number; stall: number; read: number; parse: number }> = {};
    for (const [label, binary] of Object.entries(binaries)) {
      const session = await ProgramSession.start({ label: 'large-bench', binary });
      try {
        await session.setScriptTimeout(600_000);
        const { read, parse } = await session.evaluate<{ read: number; parse: number }>(`
          const start = performance.now();
          const text = await quillmoorHost.invoke('read_model_text', { path: args[0] });
          const read = performance.now() - start;
          const before = performance.now();
          JSON.parse(text);
          return { read, parse: performance.now() - before };`, file);
        const scan = await timedLibraryScan(session, folder);
        pages[label] = { card: scan.total, stall: scan.longestStall, read, parse };
      } finally {
        await session.quit();
      }
    }
    return { bytes: Buffer.byteLength(text), host, pages };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// ---- the run ---------------------------------------------------------------------------

const binaries: Record<string, string> = { now: automationBinary };
if (!process.env.SKIP_BASELINE) binaries['before'] = baselineBinary(BASELINE_COMMIT);

const onlyScan = Boolean(process.env.ONLY_SCAN);
const runs: Record<string, LibraryRun> = {};
if (!onlyScan) {
  const libraryRoot = mkdtempSync(join(tmpdir(), 'qm-library-bench-models-'));
  writeLibrary(libraryRoot, makeLibrary(LIBRARY_MODELS, LIBRARY_FOLDERS));
  for (const [label, binary] of Object.entries(binaries)) {
    log(`200-model library, ${label}`);
    runs[label] = await libraryRun(binary, libraryRoot);
    const { cold, warm } = runs[label]!;
    log(`${label}: cold ${cold.total.toFixed(0)} ms, per thumbnail ${perThumbnail(cold).toFixed(0)} ms, stall ${cold.longestStall.toFixed(0)} ms; warm ${warm.total.toFixed(0)} ms`);
  }
  rmSync(libraryRoot, { recursive: true, force: true });
}

log('scan_models against find');
const scans = [await scanAgainstFind(binaries, '20,000 files', () => makeTree(20_000), 7)];
if (!process.env.SKIP_BIG_TREE) scans.push(await scanAgainstFind(binaries, '200,000 files', () => makeTree(200_000), 5));
scans.push(await scanAgainstFind(binaries, 'a chain 5,000 deep', () => makeChain(5_000), 7));
for (const scan of scans) {
  const against = Object.entries(scan.pages).map(([label, page]) => `${label} ${page.toFixed(0)} ms = ${(page / scan.find).toFixed(2)}× find`);
  log(`${scan.label} (${scan.entries} models): find ${scan.find.toFixed(0)} ms, page ${against.join(', ')}; load ${scan.load.toFixed(1)}`);
}
if (onlyScan) process.exit(0);
log('20,000 entries listed');
const listings: Record<string, { ms: number; cards: number }> = {};
for (const [label, binary] of Object.entries(binaries)) listings[label] = await timeListing(binary, 20_000, 60_000);
log('one large model');
const large = await largeModel(binaries);

// ---- the table -------------------------------------------------------------------------

const rows: [string, string, string, string][] = [];
const ms = (v: number | undefined): string => (v === undefined || Number.isNaN(v) ? '-' : `${v.toFixed(0)} ms`);
const ratio = (before: number | undefined, now: number | undefined): string =>
  before === undefined || now === undefined ? '-' : `${(before / now).toFixed(2)}×`;
const row = (what: string, now: number | undefined, before: number | undefined, text = ms) => rows.push([what, text(now), text(before), ratio(before, now)]);

const now = runs['now']!;
const before = runs['before'];
row('cold: folder opened → 200 cards', now.cold.total, before?.cold.total);
row('cold: per thumbnail, median', perThumbnail(now.cold), before && perThumbnail(before.cold));
row('cold: longest page stall', now.cold.longestStall, before?.cold.longestStall);
row('cold: page stalls over 50 ms', now.cold.stallsOver50, before?.cold.stallsOver50, (v) => (v === undefined ? '-' : String(v)));
row('warm after restart: → 200 cards', now.warm.total, before?.warm.total);
row('WebGL contexts made in the cold scan', now.cold.contexts, before?.cold.contexts, (v) => (v === undefined ? '-' : String(v)));
rows.push(['viewport context lost', String(now.cold.lost || now.warm.lost), before ? String(before.cold.lost || before.warm.lost) : '-', '']);
if (before) {
  const paths = Object.keys(now.cold.pictures);
  const same = paths.filter((path) => now.cold.pictures[path] !== '' && now.cold.pictures[path] === before.cold.pictures[path]).length;
  rows.push(['pictures identical to the baseline', `${same}/${paths.length}`, '', '']);
}
for (const scan of scans) {
  row(`scan_models from the page, ${scan.label}`, scan.pages['now'], scan.pages['before']);
  rows.push([`  against find -iname (${ms(scan.find)}, load ${scan.load.toFixed(1)})`, `${(scan.pages['now']! / scan.find).toFixed(2)}× find`, scan.pages['before'] ? `${(scan.pages['before'] / scan.find).toFixed(2)}× find` : '-', '']);
}
rows.push(['20,000 entries listed (cap 60 s)', `${listings['now']!.cards} in ${ms(listings['now']!.ms)}`, listings['before'] ? `${listings['before'].cards} in ${ms(listings['before'].ms)}` : '-', '']);
rows.push([`${(large.bytes / 1e6).toFixed(1)} MB model: host read / reply built`, `${ms(large.host.read_ms)} / ${ms(large.host.answer_ms)}`, `general JSON value: ${ms(large.host.general_json_ms)}`, ratio(large.host.general_json_ms, large.host.answer_ms)]);
row('  read_model_text from the page', large.pages['now']?.read, large.pages['before']?.read);
row('  the page parsing its text', large.pages['now']?.parse, large.pages['before']?.parse);
row('  folder opened → its picture', large.pages['now']?.card, large.pages['before']?.card);
row('  longest page stall', large.pages['now']?.stall, large.pages['before']?.stall);

const widths = [0, 1, 2, 3].map((c) => Math.max(...[['', 'now', `before (${BASELINE_COMMIT})`, 'before/now'], ...rows].map((r) => r[c]!.length)));
const line = (r: string[]) => r.map((cell, c) => cell.padEnd(widths[c]!)).join('  ');
console.log(line(['library', 'now', `before (${BASELINE_COMMIT})`, 'before/now']));
for (const r of rows) console.log(line(r));
