// Start-up as the user waits for it: from starting the process to the 3D
// view's first frame on the screen, read from the screen itself (the virtual
// display) by a small X11 probe, for the program and, beside it in the same
// run, for a plain three.js page of the same scene opened by the same engine's
// MiniBrowser (drawn at the size of the program's page, read from the program
// first). Both start cold, from a fresh HOME, rounds alternating, and which
// goes first alternates. Also the size of the embedded front end. Run: xvfb-run -a npx vite-node bench/startup/run.ts
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDir, productBinary } from '../../tests/e2e/support/paths';
import { homeEnv, makeHome } from '../../tests/e2e/support/processes';
import { MINI_BROWSER, type Viewport } from '../support/peer-browser';
import { BenchProgram } from '../support/program';
import { startPeerServer } from '../support/peer-server';
import { median } from '../support/stats';
import { reportRow } from '../support/table';

const RUNS = Number(process.env['RUNS'] ?? 7);
/** A screen column that lies in the lower half of both windows' 3D view (both open at the screen's corner). */
const PROBE = { x: 700, y0: 450, y1: 740 };

function compileProbe(folder: string): string {
  const binary = join(folder, 'first_frame_probe');
  const source = join(dirname(fileURLToPath(import.meta.url)), 'first_frame_probe.cpp');
  execFileSync('g++', ['-O2', '-std=c++17', '-o', binary, source, '-lX11'], { stdio: 'inherit' });
  return binary;
}

function lineOf(child: ChildProcess): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = '';
    const onData = (chunk: Buffer) => {
      text += chunk.toString();
      const end = text.indexOf('\n');
      if (end >= 0) {
        child.stdout!.off('data', onData);
        resolve(text.slice(0, end));
      }
    };
    child.stdout!.on('data', onData);
    child.once('exit', (code) => reject(new Error(`the probe ended (${code}) before it saw a frame`)));
  });
}

/** Starts `command` with a fresh HOME; milliseconds from the start to its first frame on the screen. */
async function startToFirstFrame(probe: string, command: string, args: string[]): Promise<number> {
  const watcher = spawn(probe, [String(PROBE.x), String(PROBE.y0), String(PROBE.y1), '120000'], { stdio: ['ignore', 'pipe', 'inherit'] });
  if ((await lineOf(watcher)) !== 'ready') throw new Error('the probe did not start');
  const seen = lineOf(watcher);
  const home = makeHome('bench-start');
  const started = performance.timeOrigin + performance.now();
  const program = spawn(command, args, { env: homeEnv(home), stdio: 'ignore' });
  try {
    return Number(await seen) - started;
  } finally {
    program.kill('SIGKILL');
    await new Promise((resolve) => (program.exitCode !== null ? resolve(null) : program.once('exit', resolve)));
    rmSync(home, { recursive: true, force: true });
    // Let the screen go back to empty before the next start.
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

const folder = mkdtempSync(join(tmpdir(), 'qm-bench-start-'));
const peer = await startPeerServer();
try {
  const probe = compileProbe(folder);
  const sizer = await BenchProgram.start('startup-size');
  const page = await sizer.session.execute<Viewport>('return { width: innerWidth, height: innerHeight }');
  await sizer.quit();
  const ours: number[] = [];
  const theirs: number[] = [];
  const program = async () => ours.push(await startToFirstFrame(probe, productBinary, []));
  const plain = async () => theirs.push(await startToFirstFrame(probe, MINI_BROWSER, [`${peer.url}?width=${page.width}&height=${page.height}`]));
  for (let i = 0; i < RUNS; i++) {
    if (i % 2 === 0) {
      await program();
      await plain();
    } else {
      await plain();
      await program();
    }
  }
  console.log(`process start to first frame on screen: program ${ours.map((t) => t.toFixed(0)).join(' ')} ms; MiniBrowser ${theirs.map((t) => t.toFixed(0)).join(' ')} ms`);
  reportRow({
    benchmark: 'startup',
    measure: 'process start to the first frame on screen',
    unit: 'ms',
    program: median(ours),
    peerName: 'MiniBrowser, plain three.js page',
    peer: median(theirs),
    aim: '-',
  });
} finally {
  await peer.close();
  rmSync(folder, { recursive: true, force: true });
}

const generated = readFileSync(join(buildDir, 'generated', 'embedded_assets.cpp'), 'utf8');
const stored = [...generated.matchAll(/const std::uint8_t (kPage|kBundle)\[(\d+)\]/g)].map(
  (m) => [m[1] as 'kPage' | 'kBundle', Number(m[2])] as const,
);
const dist = join(buildDir, 'dist');
const bundle = readdirSync(join(dist, 'assets'))[0];
const plain = { kPage: statSync(join(dist, 'index.html')).size, kBundle: statSync(join(dist, 'assets', bundle!)).size };
for (const [name, size] of stored) {
  const label = name === 'kPage' ? 'index.html' : `assets/${bundle}`;
  console.log(`${label}: ${plain[name]} bytes, ${size} bytes as Brotli (${((100 * size) / plain[name]).toFixed(1)} %)`);
}
