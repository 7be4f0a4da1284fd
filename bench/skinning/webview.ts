// The CPU skinning of QM3D rigs (what every slider step and gizmo step of a
// QM3D model waits for): the page's kernel in the real program's web view,
// beside the same loop in C++ (g++ -O2) run by this script in the same run,
// rounds alternating, on one 100,000-vertex mesh with four influences per
// vertex. The kernel's module comes from this folder, served by Vite on
// 127.0.0.1, and is imported into the program's own page.
// Run: xvfb-run -a npx vite-node bench/skinning/webview.ts [calls]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';
import { freePort, waitFor } from '../../tests/e2e/support/processes';
import { BenchProgram } from '../support/program';
import { reportRow } from '../support/table';
import { BONES, INFLUENCES_PER_VERTEX, VERTICES, makeSkinningWorkload, type SkinningWorkload } from './skinning-workload';

const CALLS = Number(process.argv[2] ?? 100);
const ROUNDS = 3;
const here = dirname(fileURLToPath(import.meta.url));

interface Timing {
  median: number;
  min: number;
  checksum: number;
}

function writeInput(path: string, workload: SkinningWorkload): void {
  const header = new Uint32Array([VERTICES, workload.starts.length, workload.weightBones.length, BONES]);
  const parts = [header, workload.positions, workload.starts, workload.weightBones, workload.weightValues, workload.matrices];
  writeFileSync(path, Buffer.concat(parts.map((part) => Buffer.from(part.buffer, part.byteOffset, part.byteLength))));
}

const folder = mkdtempSync(join(tmpdir(), 'qm-bench-skinning-'));
const port = await freePort();
const server = await createServer({ root: here, configFile: false, logLevel: 'warn', server: { host: '127.0.0.1', port, strictPort: true, cors: true } });
await server.listen();
const program = await BenchProgram.start('skinning');
try {
  const binary = join(folder, 'skin_reference');
  const input = join(folder, 'mesh.bin');
  execFileSync('g++', ['-O2', '-std=c++17', '-o', binary, join(here, 'skin_reference.cpp')], { stdio: 'inherit' });
  writeInput(input, makeSkinningWorkload());
  await program.session.importModule(`http://127.0.0.1:${port}/browser.ts`, ['result']);
  await waitFor('the skinning page', async () =>
    (await program.session.execute<string>(`return document.getElementById('result').textContent`)) === 'ready' ? true : undefined, 120_000);
  const native: Timing[] = [];
  const webview: Timing[] = [];
  // The page's kernel warms up once (its first calls compile it); each C++ run warms up with five calls.
  await program.session.execute<Timing>('return window.skinningBenchmark(1, 30)');
  const runNative = () => native.push(JSON.parse(execFileSync(binary, [input, String(CALLS)], { encoding: 'utf8' })) as Timing);
  const runPage = async () => webview.push(await program.session.execute<Timing>(`return window.skinningBenchmark(${CALLS}, 5)`));
  for (let round = 0; round < ROUNDS; round++) {
    // Which side goes first alternates.
    if (round % 2 === 0) {
      runNative();
      await runPage();
    } else {
      await runPage();
      runNative();
    }
  }
  // The round of the median time on each side.
  const middle = (list: Timing[]) => [...list].sort((a, b) => a.median - b.median)[Math.floor(list.length / 2)]!;
  const ours = middle(webview);
  const theirs = middle(native);
  console.log(`skinning ${VERTICES} vertices x ${INFLUENCES_PER_VERTEX} influences, ${BONES} bones, median of ${ROUNDS} alternating rounds of ${CALLS} calls`);
  console.log(`  web view ${ours.median.toFixed(3)} ms per call (min ${ours.min.toFixed(3)}), C++ ${theirs.median.toFixed(3)} ms (min ${theirs.min.toFixed(3)})`);
  if (Math.abs(ours.checksum - theirs.checksum) > 1e-3 * Math.max(1, Math.abs(theirs.checksum))) {
    throw new Error(`The two loops disagree: checksums ${ours.checksum} and ${theirs.checksum}.`);
  }
  reportRow({
    benchmark: 'skinning',
    measure: `CPU skinning of ${VERTICES.toLocaleString('en')} vertices x ${INFLUENCES_PER_VERTEX} influences, per call`,
    unit: 'ms',
    program: ours.median,
    peerName: 'the same loop in C++ -O2',
    peer: theirs.median,
    aim: '<= 1.5',
  });
} finally {
  await program.quit();
  await server.close();
  rmSync(folder, { recursive: true, force: true });
}
