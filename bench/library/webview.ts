// The model library as the user waits for it, in the real program's web view,
// beside a plain page in the same engine (bench/peer/library.html, in WebKitGTK's
// MiniBrowser) that makes the same files' thumbnails: fetch, JSON.parse, one
// three.js render at the thumbnail size and a JPEG each.
//   - 200 QM3D models in 40 folders (300 to 3,000 vertices): folder opened → every
//     picture shown, with an empty thumbnail cache (cold) and then with the cache
//     the first opening filled (warm); the peer's own cache is emptied and filled
//     alike. Both browsers start once and load their page afresh for every
//     opening; rounds alternate, and which side goes first alternates.
//   - one 50 MB model: the same, cold;
//   - the folder scan from the page (scan_models) against GNU find -iname over the
//     same tree, both with the tree in the page cache, rounds alternating.
// Also printed, with no peer: the page's longest stall and the WebGL contexts of
// the cold opening, and the host's read of the large model and its reply. Run: xvfb-run -a -s "-screen 0 1920x1200x24" npx vite-node bench/library/webview.ts
// Environment: ROUNDS (3), BIG_TREE=1 adds a tree of 200,000 files.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, repoRoot } from '../../tests/e2e/support/paths';
import { makeLibrary, makeLibraryModel, writeLibrary } from '../../tools/fixtures/library-models';
import { PeerBrowser } from '../support/peer-browser';
import { startPeerServer } from '../support/peer-server';
import { BenchProgram } from '../support/program';
import { intervals, median } from '../support/stats';
import { reportProgramOnly, reportRow } from '../support/table';
import { INSTALL_LIBRARY_PROBES, LIBRARY_SETTLED, type LibraryFigures } from './page-probes';

const ROUNDS = Number(process.env['ROUNDS'] ?? 3);
const LIBRARY_MODELS = 200;
const LIBRARY_FOLDERS = 40;
const PROGRAM_CACHE = 'Quillmoor3DLibraryCache';
const PEER_NAME = 'plain page: fetch + JSON.parse + three.js render + JPEG';
const log = (line: string): void => console.log(`[library] ${line}`);
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

interface PeerFigures {
  total: number;
  thumbs: number[];
  cached: number;
}

/** Opens LIBRARY on `folder` in a freshly loaded page and waits until every card has its picture. */
async function programOpening(program: BenchProgram, folder: string, cache: 'cold' | 'warm', ms = 600_000): Promise<LibraryFigures> {
  const session = program.session;
  await session.execute(`localStorage.setItem('qm3d.library.folder', arguments[0])`, folder);
  if (cache === 'cold') {
    // Deleted once the page's connections close, before the reloaded page opens it again.
    await session.evaluate(`await new Promise((done) => {
      const deleting = indexedDB.deleteDatabase(args[0]);
      deleting.onsuccess = deleting.onerror = deleting.onblocked = done;
    });`, PROGRAM_CACHE);
  }
  await program.showProgramPage();
  await sleep(1000);
  await session.execute(INSTALL_LIBRARY_PROBES);
  const end = Date.now() + ms;
  for (;;) {
    const figures = await session.execute<LibraryFigures | null>(LIBRARY_SETTLED);
    if (figures) return figures;
    if (Date.now() > end) throw new Error(`the library of ${folder} did not settle within ${ms} ms`);
    await sleep(100);
  }
}

async function peerOpening(peer: PeerBrowser, url: string, paths: readonly string[], cache: 'cold' | 'warm'): Promise<PeerFigures> {
  if (cache === 'cold') await peer.session.evaluate('await window.libraryPage.clearCache();');
  await peer.showPage(url, 'libraryPage');
  await sleep(1000);
  const figures = await peer.session.evaluate<PeerFigures>('return await window.libraryPage.show(args[0]);', paths);
  const expected = cache === 'warm' ? paths.length : 0;
  if (figures.cached !== expected) throw new Error(`the peer found ${figures.cached} of ${paths.length} pictures in its ${cache} cache`);
  return figures;
}

const perThumbnail = (thumbs: readonly number[]): number => median(intervals(thumbs));

/** Alternating rounds of the program's and the peer's opening of one folder, cold and then warm. */
async function openings(
  program: BenchProgram, peer: PeerBrowser, url: string, folder: string, paths: readonly string[], rounds: number,
  caches: readonly ('cold' | 'warm')[] = ['cold', 'warm'],
) {
  const ours = { cold: [] as LibraryFigures[], warm: [] as LibraryFigures[] };
  const theirs = { cold: [] as PeerFigures[], warm: [] as PeerFigures[] };
  for (let round = 0; round < rounds; round++) {
    for (const cache of caches) {
      const programFirst = round % 2 === 0;
      if (programFirst) ours[cache].push(await programOpening(program, folder, cache));
      theirs[cache].push(await peerOpening(peer, url, paths, cache));
      if (!programFirst) ours[cache].push(await programOpening(program, folder, cache));
      const p = ours[cache].at(-1)!;
      const q = theirs[cache].at(-1)!;
      if (p.cards !== paths.length) throw new Error(`the program showed ${p.cards} cards of ${paths.length}`);
      log(`round ${round + 1}, ${cache}: program ${p.total.toFixed(0)} ms (stall ${p.longestStall.toFixed(0)} ms), ` +
        `peer ${q.total.toFixed(0)} ms; load ${loadavg()[0]!.toFixed(2)}`);
    }
  }
  return { ours, theirs };
}

// ---- the folder scan against find ------------------------------------------------------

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

function timeFind(root: string): number {
  const start = performance.now();
  const result = spawnSync('find', [root, '-iname', '*.qm3d'], { stdio: ['ignore', 'ignore', 'inherit'] });
  if (result.status !== 0) throw new Error(`find over ${root} failed (${result.status ?? result.signal})`);
  return performance.now() - start;
}

async function timeScanFromPage(program: BenchProgram, root: string): Promise<number> {
  return program.session.evaluate<number>(`
    const start = performance.now();
    await quillmoorHost.invoke('scan_models', { folder: args[0] });
    return performance.now() - start;`, root);
}

async function scanAgainstFind(program: BenchProgram, label: string, makeRoot: () => string, rounds: number): Promise<void> {
  const root = makeRoot();
  try {
    // Both once first, so that both walk a tree in the page cache.
    await timeScanFromPage(program, root);
    timeFind(root);
    const page: number[] = [];
    const find: number[] = [];
    for (let round = 0; round < rounds; round++) {
      if (round % 2 === 0) page.push(await timeScanFromPage(program, root));
      find.push(timeFind(root));
      if (round % 2 === 1) page.push(await timeScanFromPage(program, root));
    }
    reportRow({ benchmark: 'library', measure: `folder scan from the page, ${label}`, unit: 'ms', program: median(page), peerName: 'find -iname', peer: median(find), aim: '<= 1.5' });
  } finally {
    execFileSync('rm', ['-rf', '--', root]);
  }
}

// ---- the host's reply of one large file -------------------------------------------------

function answerBench(file: string): { read_ms: number; answer_ms: number; general_json_ms: number } {
  const binary = join(buildDir, 'library_answer_bench');
  const libs = execFileSync('pkg-config', ['--libs', 'icu-uc', 'libbrotlidec'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('g++', ['-O2', '-std=c++20', `-I${join(repoRoot, 'src')}`, `-I${repoRoot}`, join(repoRoot, 'bench/library/answer_bench.cpp'), join(buildDir, 'libposer_core.a'), ...libs, '-o', binary]);
  return JSON.parse(execFileSync(binary, [file, '5'], { encoding: 'utf8' }));
}

// ---- the run ----------------------------------------------------------------------------

const files = mkdtempSync(join(tmpdir(), 'qm-library-bench-files-'));
const libraryRoot = join(files, 'library');
const largeRoot = join(files, 'large');
const library = makeLibrary(LIBRARY_MODELS, LIBRARY_FOLDERS);
writeLibrary(libraryRoot, library);
const large = { relativePath: 'Large.qm3d', text: JSON.stringify(makeLibraryModel({ vertices: 130_000, preview: true, seed: 9 })) };
writeLibrary(largeRoot, [{ ...large, vertices: 130_000 }]);

const server = await startPeerServer({ files });
const url = server.pageUrl('library');
const program = await BenchProgram.start('library');
const peer = await PeerBrowser.open(url, { label: 'library', ready: 'libraryPage' });
try {
  log(`${LIBRARY_MODELS} models in ${LIBRARY_FOLDERS} folders, ${ROUNDS} rounds`);
  const paths = library.map((file) => `library/${file.relativePath}`);
  const { ours, theirs } = await openings(program, peer, url, libraryRoot, paths, ROUNDS);
  for (const cache of ['cold', 'warm'] as const) {
    reportRow({
      benchmark: 'library',
      measure: `${LIBRARY_MODELS} models, ${cache} cache: folder opened → every picture`,
      unit: 'ms',
      program: median(ours[cache].map((f) => f.total)),
      peerName: cache === 'cold' ? PEER_NAME : 'plain page, its own cache',
      peer: median(theirs[cache].map((f) => f.total)),
      aim: '<= 1.3',
    });
  }
  reportRow({
    benchmark: 'library',
    measure: 'cold cache: per thumbnail, median',
    unit: 'ms',
    program: median(ours.cold.map((f) => perThumbnail(f.thumbs))),
    peerName: PEER_NAME,
    peer: median(theirs.cold.map((f) => perThumbnail(f.thumbs))),
    aim: '<= 1.3',
  });
  const cold = ours.cold;
  reportProgramOnly('library', `cold opening of ${LIBRARY_MODELS} models (medians): longest page stall ${median(cold.map((f) => f.longestStall)).toFixed(0)} ms, ` +
    `stalls over 50 ms ${median(cold.map((f) => f.stallsOver50))}, WebGL contexts made ${median(cold.map((f) => f.contexts))}, ` +
    `viewport context lost: ${cold.some((f) => f.lost) ? 'yes' : 'no'}`);

  log('one large model');
  const big = await openings(program, peer, url, largeRoot, [`large/${large.relativePath}`], 2, ['cold']);
  reportRow({
    benchmark: 'library',
    measure: `one ${(Buffer.byteLength(large.text) / 1e6).toFixed(0)} MB model, cold cache: folder opened → its picture`,
    unit: 'ms',
    program: median(big.ours.cold.map((f) => f.total)),
    peerName: PEER_NAME,
    peer: median(big.theirs.cold.map((f) => f.total)),
    aim: '<= 1.3',
  });
  const host = answerBench(join(largeRoot, large.relativePath));
  reportProgramOnly('library', `the large model: longest page stall ${median(big.ours.cold.map((f) => f.longestStall)).toFixed(0)} ms; ` +
    `the host reads and checks it in ${host.read_ms.toFixed(0)} ms and builds its reply in ${host.answer_ms.toFixed(1)} ms ` +
    `(${host.general_json_ms.toFixed(0)} ms through a general JSON value)`);

  log('folder scan against find');
  await scanAgainstFind(program, '20,000 files', () => makeTree(20_000), 7);
  if (process.env['BIG_TREE']) await scanAgainstFind(program, '200,000 files', () => makeTree(200_000), 5);
  await scanAgainstFind(program, 'a chain 5,000 folders deep', () => makeChain(5_000), 7);
} finally {
  await peer.quit();
  await program.quit();
  await server.close();
  rmSync(files, { recursive: true, force: true });
}
