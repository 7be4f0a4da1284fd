// The page at rest, in the real program's web view beside a plain three.js
// page in the same engine (bench/peer in WebKitGTK's MiniBrowser, at the
// program's page size), both showing Fox.glb: the CPU time that each browser's
// processes spend per second while nothing changes. Both pages' loops run on
// every display frame and draw only on a change. Both browsers are started once
// and kept warm; each round shows both pages afresh and loads the model in each
// (which goes first alternates), lets both settle, and then reads both
// browsers' CPU time over the same windows of seconds, so that whatever else
// the machine does in a window falls on both. A round's figure for each side is
// the median of its windows.
// Run: xvfb-run -a npx vite-node bench/idle/webview.ts
import { join } from 'node:path';
import { realModelsDir } from '../../tests/e2e/support/paths';
import { waitFor } from '../../tests/e2e/support/processes';
import type { DrivenBrowser } from '../support/driven-browser';
import { PeerBrowser, type Viewport } from '../support/peer-browser';
import { cpuMilliseconds } from '../support/process-cpu';
import { BenchProgram } from '../support/program';
import { startPeerServer } from '../support/peer-server';
import { median } from '../support/stats';
import { reportRow } from '../support/table';

const ROUNDS = Number(process.env['ROUNDS'] ?? 5);
const WINDOW_MS = 5000;
// Now and then either browser's UI process spends 100-300 CPU ms a second in
// its vblank and message threads for many seconds, whatever its page does (seen
// on both sides); with several windows a round such a stretch does not decide it.
const WINDOWS = 3;
// After a load, the web view is still painting the new panel and picture; both
// pages are measured at rest once that is over (the CPU time of the settling
// is printed with BENCH_DETAIL=1).
const SETTLE_MS = 10_000;
const MODEL = join(realModelsDir, 'gltf', 'Fox.glb');
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** CPU milliseconds per second that each browser's processes spend in the same `ms` of waiting. */
async function cpuPerSecond(browsers: readonly DrivenBrowser[], ms: number): Promise<number[]> {
  const pids = browsers.map((browser) => browser.processIds());
  const before = pids.map((set) => cpuMilliseconds(set));
  const started = Date.now();
  await sleep(ms);
  const seconds = (Date.now() - started) / 1000;
  return pids.map((set, i) => (cpuMilliseconds(set) - before[i]!) / seconds);
}

async function loadInProgram(program: BenchProgram): Promise<void> {
  await program.showProgramPage();
  await program.session.sendKeys('#fileInput', MODEL);
  await waitFor('the model in the program', async () => ((await program.status()).startsWith('Added:') ? true : undefined), 60_000);
}

async function loadInPeer(peer: PeerBrowser, url: string): Promise<void> {
  await peer.showPage(url);
  await peer.session.sendKeys('#fileInput', MODEL);
  await peer.session.evaluate(`
    while (!window.plainPage.lastLoad()) await new Promise((r) => setTimeout(r, 20));
    await window.plainPage.lastLoad();`);
}

const list = (values: number[]) => values.map((value) => value.toFixed(0)).join(' ');

const server = await startPeerServer();
const program = await BenchProgram.start('idle');
let peer: PeerBrowser | null = null;
try {
  const viewport = await program.session.execute<Viewport>('return { width: innerWidth, height: innerHeight }');
  peer = await PeerBrowser.open(server.url, { label: 'idle', viewport });
  const ours: number[] = [];
  const plain: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    if (round % 2 === 0) {
      await loadInProgram(program);
      await loadInPeer(peer, server.url);
    } else {
      await loadInPeer(peer, server.url);
      await loadInProgram(program);
    }
    const [settleOurs, settlePlain] = await cpuPerSecond([program, peer], SETTLE_MS);
    const windows: number[][] = [];
    for (let window = 0; window < WINDOWS; window++) windows.push(await cpuPerSecond([program, peer], WINDOW_MS));
    ours.push(median(windows.map((w) => w[0]!)));
    plain.push(median(windows.map((w) => w[1]!)));
    if (process.env['BENCH_DETAIL']) {
      console.log(`  settling: program ${settleOurs!.toFixed(0)}, plain page ${settlePlain!.toFixed(0)} CPU ms/s`);
      console.log(`  windows: program ${list(windows.map((w) => w[0]!))}, plain page ${list(windows.map((w) => w[1]!))} CPU ms/s`);
    }
    console.log(`round ${round + 1}: program ${ours.at(-1)!.toFixed(1)} CPU ms/s, plain page ${plain.at(-1)!.toFixed(1)} CPU ms/s`);
  }
  reportRow({
    benchmark: 'idle',
    measure: 'Fox.glb at rest: CPU time per second',
    unit: 'ms',
    program: median(ours),
    peerName: 'plain three.js page drawing on change',
    peer: median(plain),
    aim: '<= 1.1',
  });
} finally {
  await peer?.quit();
  await program.quit();
  await server.close();
}
