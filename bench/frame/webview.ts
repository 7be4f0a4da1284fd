// The frame as the user waits for it, in the real program's web view beside a
// plain three.js page of the same scene in the same engine (bench/peer, in
// WebKitGTK's MiniBrowser at the program's page size), both with the same real
// model loaded:
//  - idle: the CPU time that the web view spends per second while nothing
//    changes (the plain page draws every frame, as plain three.js pages do);
//  - slider drag: a bone slider dragged with the real pointer (xdotool), each
//    input timed to the frame callback after the frame that drew it, against
//    the plain page turning a bone on every frame.
// Rounds alternate between the two; the peer browser is opened for its round
// and quit after it, so that it does not draw meanwhile. Run: xvfb-run -a npx vite-node bench/frame/webview.ts
import { join } from 'node:path';
import { realModelsDir } from '../../tests/e2e/support/paths';
import { waitFor } from '../../tests/e2e/support/processes';
import type { DrivenBrowser } from '../support/driven-browser';
import { PeerBrowser, type Viewport } from '../support/peer-browser';
import { BenchProgram, withCpuTime } from '../support/program';
import { startPeerServer } from '../support/peer-server';
import { inputToShownTimes, startFrameProbe, stopFrameProbe, type FrameRecord } from '../support/frame-probe';
import { intervals, median } from '../support/stats';
import { reportRow } from '../support/table';
import { dragThrough, windowOriginByTitle } from '../support/x-input';

const ROUNDS = Number(process.env['ROUNDS'] ?? 3);
const IDLE_MS = 5000;
const TURN_MS = 5000;
// After a load, the first frames compile the shaders of the new model; idle starts after them.
const SETTLE_MS = 4000;
const MODEL = join(realModelsDir, 'gltf', 'Fox.glb');
const WINDOW_TITLE = 'Quillmoor3D Desktop Poser';
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

interface Window {
  cpuPerSecond: number;
  record: FrameRecord;
  ms: number;
}

async function recordFor(browser: DrivenBrowser, during: () => Promise<void>): Promise<Window> {
  await browser.session.execute(`(${startFrameProbe.toString()})()`);
  const started = Date.now();
  const { cpuMs } = await withCpuTime(browser, during);
  const ms = Date.now() - started;
  const record = await browser.session.execute<FrameRecord>(`return (${stopFrameProbe.toString()})()`);
  return { cpuPerSecond: (1000 * cpuMs) / ms, record, ms };
}

/** Frame intervals between the first and the last input (or over the whole record without inputs). */
function frameIntervals(record: FrameRecord): number[] {
  const first = record.inputs[0] ?? -Infinity;
  const last = record.inputs[record.inputs.length - 1] ?? Infinity;
  return intervals(record.frames.filter((t) => t >= first && t <= last));
}

/** Frames that had at least one input since the frame before: the frames the program drew. */
function framesWithInput(record: FrameRecord): number {
  let count = 0;
  let i = 0;
  for (let f = 1; f < record.frames.length; f++) {
    let had = false;
    while (i < record.inputs.length && record.inputs[i]! <= record.frames[f]!) {
      if (record.inputs[i]! > record.frames[f - 1]!) had = true;
      i++;
    }
    if (had) count++;
  }
  return count;
}

async function loadProgramModel(program: BenchProgram): Promise<void> {
  await program.session.sendKeys('#fileInput', MODEL);
  await waitFor('the model in the program', async () => ((await program.status()).startsWith('Added:') ? true : undefined), 60_000);
}

/** Opens the card of a bone slider of the model, scrolls it into view and gives its box on the screen. */
async function sliderOnScreen(program: BenchProgram): Promise<{ left: number; width: number; y: number }> {
  const box = await program.session.execute<{ left: number; width: number; top: number; height: number }>(`
    const slider = document.querySelector('#boneControls details.bone-card[data-model-record-id="1"]:not([data-group-id="roots"]) input[data-control="rx"]');
    if (!slider) throw new Error('no Rotation X slider of the model');
    slider.closest('details.bone-group').open = true;
    slider.closest('details.bone-card').open = true;
    slider.scrollIntoView({ block: 'center' });
    const r = slider.getBoundingClientRect();
    return { left: r.left, width: r.width, top: r.top, height: r.height };`);
  const origin = await windowOriginByTitle(WINDOW_TITLE);
  return { left: origin.x + box.left, width: box.width, y: Math.round(origin.y + box.top + box.height / 2) };
}

async function programRound(program: BenchProgram): Promise<{ idle: Window; drag: Window }> {
  await program.showProgramPage();
  await loadProgramModel(program);
  await sleep(SETTLE_MS);
  const idle = await recordFor(program, () => sleep(IDLE_MS));
  const slider = await sliderOnScreen(program);
  await sleep(500);
  // Back and forth across the middle half of the track, 3 pixels every 16 ms.
  const from = slider.left + slider.width * 0.25;
  const to = slider.left + slider.width * 0.75;
  const xs: number[] = [];
  for (let pass = 0; pass < 3; pass++) {
    for (let x = from; x <= to; x += 3) xs.push(x);
    for (let x = to; x >= from; x -= 3) xs.push(x);
  }
  const drag = await recordFor(program, async () => {
    dragThrough(from, slider.y, xs, 16);
    await sleep(1000);
  });
  return { idle, drag };
}

async function peerRound(url: string, viewport: Viewport): Promise<{ idle: Window; turn: Window }> {
  const peer = await PeerBrowser.open(url, { label: 'frame', viewport });
  try {
    await peer.session.sendKeys('#fileInput', MODEL);
    await peer.session.evaluate(`await waitForLoad(); async function waitForLoad() {
      while (!window.plainPage.lastLoad()) await new Promise((r) => setTimeout(r, 20));
      await window.plainPage.lastLoad();
    }`);
    await sleep(SETTLE_MS);
    const idle = await recordFor(peer, () => sleep(IDLE_MS));
    await peer.session.execute('window.plainPage.turnBone(3)');
    const turn = await recordFor(peer, () => sleep(TURN_MS));
    await peer.session.execute('window.plainPage.turnBone(null)');
    return { idle, turn };
  } finally {
    await peer.quit();
  }
}

const peer = await startPeerServer();
const program = await BenchProgram.start('frame');
try {
  const viewport = await program.session.execute<Viewport>('return { width: innerWidth, height: innerHeight }');
  const ours = { idleCpu: [] as number[], dragFrame: [] as number[], dragCpuPerFrame: [] as number[], shown: [] as number[] };
  const plain = { idleCpu: [] as number[], frame: [] as number[], cpuPerFrame: [] as number[] };
  for (let round = 0; round < ROUNDS; round++) {
    const p = await programRound(program);
    const q = await peerRound(peer.url, viewport);
    ours.idleCpu.push(p.idle.cpuPerSecond);
    ours.dragFrame.push(median(frameIntervals(p.drag.record)));
    ours.dragCpuPerFrame.push((p.drag.cpuPerSecond * p.drag.ms) / 1000 / Math.max(1, framesWithInput(p.drag.record)));
    ours.shown.push(median(inputToShownTimes(p.drag.record)));
    plain.idleCpu.push(q.idle.cpuPerSecond);
    plain.frame.push(median(intervals(q.turn.record.frames)));
    plain.cpuPerFrame.push((q.turn.cpuPerSecond * q.turn.ms) / 1000 / Math.max(1, q.turn.record.frames.length));
    console.log(
      `round ${round + 1}: program idle ${p.idle.cpuPerSecond.toFixed(0)} CPU ms/s, drag: ${p.drag.record.inputs.length} inputs, ` +
        `frame ${ours.dragFrame.at(-1)!.toFixed(1)} ms, input to screen ${ours.shown.at(-1)!.toFixed(1)} ms; ` +
        `plain idle ${q.idle.cpuPerSecond.toFixed(0)} CPU ms/s, frame ${plain.frame.at(-1)!.toFixed(1)} ms`,
    );
  }
  const peerName = 'plain three.js page';
  console.log(`frame: Fox.glb in the program and in a plain three.js page, median of ${ROUNDS} alternating rounds`);
  reportRow({ benchmark: 'frame', measure: 'idle: CPU time per second', unit: 'ms', program: median(ours.idleCpu), peerName, peer: median(plain.idleCpu), aim: '<= 1.3' });
  reportRow({ benchmark: 'frame', measure: 'slider drag: frame interval', unit: 'ms', program: median(ours.dragFrame), peerName, peer: median(plain.frame), aim: '<= 1.3' });
  reportRow({ benchmark: 'frame', measure: 'slider drag: CPU time per frame', unit: 'ms', program: median(ours.dragCpuPerFrame), peerName, peer: median(plain.cpuPerFrame), aim: '<= 1.3' });
  reportRow({ benchmark: 'frame', measure: 'slider input to screen, in peer frames', unit: 'ms', program: median(ours.shown), peerName: 'plain frame', peer: median(plain.frame), aim: '<= 2' });
} finally {
  await program.quit();
  await peer.close();
}
