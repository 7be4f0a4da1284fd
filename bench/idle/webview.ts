// The page at rest, in the real program's web view beside a plain three.js
// page in the same engine (bench/peer in WebKitGTK's MiniBrowser, at the
// program's page size), both showing Fox.glb: the CPU time that each browser's
// processes spend per second while nothing changes. The plain page draws only
// when something changed and asks for no frame otherwise; the program's loop
// runs on every display frame and draws only on a change. Both browsers are
// started once and kept warm; each round shows each page afresh and loads the
// model, and the rounds alternate which goes first.
// Run: xvfb-run -a npx vite-node bench/idle/webview.ts
import { join } from 'node:path';
import { realModelsDir } from '../../tests/e2e/support/paths';
import { waitFor } from '../../tests/e2e/support/processes';
import type { DrivenBrowser } from '../support/driven-browser';
import { PeerBrowser, type Viewport } from '../support/peer-browser';
import { BenchProgram, withCpuTime } from '../support/program';
import { startPeerServer } from '../support/peer-server';
import { median } from '../support/stats';
import { reportRow } from '../support/table';

const ROUNDS = Number(process.env['ROUNDS'] ?? 5);
const IDLE_MS = 5000;
// After a load, the web view is still painting the new panel and picture; both
// pages are measured at rest once that is over (the CPU time of the settling
// is printed with BENCH_DETAIL=1).
const SETTLE_MS = 10_000;
const MODEL = join(realModelsDir, 'gltf', 'Fox.glb');
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** CPU milliseconds per second that the browser's processes spend in `ms` of waiting. */
async function cpuPerSecond(browser: DrivenBrowser, ms: number): Promise<number> {
  const started = Date.now();
  const { cpuMs } = await withCpuTime(browser, () => sleep(ms));
  return (1000 * cpuMs) / (Date.now() - started);
}

/** The CPU time per second while nothing happens for IDLE_MS, after SETTLE_MS. */
async function idleCpuPerSecond(browser: DrivenBrowser, who: string): Promise<number> {
  const settling = await cpuPerSecond(browser, SETTLE_MS);
  if (process.env['BENCH_DETAIL']) console.log(`  ${who}: ${settling.toFixed(0)} CPU ms/s in the ${SETTLE_MS / 1000} s after the load`);
  return cpuPerSecond(browser, IDLE_MS);
}

async function programRound(program: BenchProgram): Promise<number> {
  await program.showProgramPage();
  await program.session.sendKeys('#fileInput', MODEL);
  await waitFor('the model in the program', async () => ((await program.status()).startsWith('Added:') ? true : undefined), 60_000);
  return idleCpuPerSecond(program, 'program');
}

async function peerRound(peer: PeerBrowser, url: string): Promise<number> {
  await peer.showPage(url);
  await peer.session.sendKeys('#fileInput', MODEL);
  await peer.session.evaluate(`
    while (!window.plainPage.lastLoad()) await new Promise((r) => setTimeout(r, 20));
    await window.plainPage.lastLoad();`);
  return idleCpuPerSecond(peer, 'plain page');
}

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
      ours.push(await programRound(program));
      plain.push(await peerRound(peer, server.url));
    } else {
      plain.push(await peerRound(peer, server.url));
      ours.push(await programRound(program));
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
