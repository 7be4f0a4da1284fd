// The slider drag as the user meets it, in the real program's web view beside a
// plain three.js page in the same engine (bench/peer/slider.html, in WebKitGTK's
// MiniBrowser at the program's page size): both show the same real model, and
// in both one range input of the same width, bound to the same bone's rotation
// about X, is dragged along the same path by the real pointer (xdotool). Each
// input is timed to the frame callback after the frame that drew it; beside it
// the frame interval and the CPU time per drawn frame.
// Both browsers start once (warm engine processes) and load their page afresh
// for each round; rounds alternate, and which side goes first alternates. The
// peer is parked on an empty page while the program is timed.
// Run: xvfb-run -a -s "-screen 0 1920x1200x24" npx vite-node bench/frame/webview.ts
import { join } from 'node:path';
import { realModelsDir } from '../../tests/e2e/support/paths';
import { waitFor } from '../../tests/e2e/support/processes';
import { friendlyBoneLabel } from '../../frontend/posing/bone-names';
import type { DrivenBrowser } from '../support/driven-browser';
import { PeerBrowser, type Viewport } from '../support/peer-browser';
import { BenchProgram, withCpuTime } from '../support/program';
import { startPeerServer } from '../support/peer-server';
import { inputToShownTimes, startFrameProbe, stopFrameProbe, type FrameRecord } from '../support/frame-probe';
import { intervals, median } from '../support/stats';
import { reportRow } from '../support/table';
import { dragThrough, pageOriginOnScreen, raiseWindowByTitle, windowOriginByTitle, type ScreenPoint } from '../support/x-input';

const ROUNDS = Number(process.env['ROUNDS'] ?? 3);
// After a load, the first frames compile the shaders of the new model; the drag starts after them.
const SETTLE_MS = 3000;
const MODEL = join(realModelsDir, 'gltf', 'Fox.glb');
const WINDOW_TITLE = 'Quillmoor3D Desktop Poser';
const PEER_TITLE = 'plain three.js slider peer';
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

interface Recording {
  cpuMs: number;
  record: FrameRecord;
}

/** The slider on the screen, as the drag needs it. */
interface SliderBox {
  left: number;
  width: number;
  y: number;
}

/** The program's slider: its card's title, its range in degrees and its box on the page. */
interface SliderInfo {
  title: string;
  min: number;
  max: number;
  step: number;
  value: number;
  box: { left: number; width: number; top: number; height: number };
}

/** One drag: medians of input to screen and of the frame interval, CPU time per drawn frame, inputs seen. */
interface Figures {
  shown: number;
  frame: number;
  cpuPerFrame: number;
  inputs: number;
}

async function recordDrag(browser: DrivenBrowser, slider: SliderBox): Promise<Recording> {
  await browser.session.execute(`(${startFrameProbe.toString()})()`);
  const path = dragPath(slider);
  const { cpuMs } = await withCpuTime(browser, async () => {
    dragThrough(path[0]!, slider.y, path, 16);
    await sleep(1000);
  });
  const record = await browser.session.execute<FrameRecord>(`return (${stopFrameProbe.toString()})()`);
  return { cpuMs, record };
}

/** Back and forth across the middle half of the track, 3 pixels a step: the same path relative to either slider. */
function dragPath(slider: SliderBox): number[] {
  const from = slider.left + slider.width * 0.25;
  const to = slider.left + slider.width * 0.75;
  const xs: number[] = [];
  for (let pass = 0; pass < 3; pass++) {
    for (let x = from; x <= to; x += 3) xs.push(x);
    for (let x = to; x >= from; x -= 3) xs.push(x);
  }
  return xs;
}

/** Frame intervals between the first and the last input. */
function frameIntervals(record: FrameRecord): number[] {
  const first = record.inputs[0] ?? -Infinity;
  const last = record.inputs[record.inputs.length - 1] ?? Infinity;
  return intervals(record.frames.filter((t) => t >= first && t <= last));
}

/** Frames that had at least one input since the frame before: the frames either page drew. */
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

function figuresOf(recording: Recording): Figures {
  const { record, cpuMs } = recording;
  return {
    shown: median(inputToShownTimes(record)),
    frame: median(frameIntervals(record)),
    cpuPerFrame: cpuMs / Math.max(1, framesWithInput(record)),
    inputs: record.inputs.length,
  };
}

function onScreen(origin: ScreenPoint, box: SliderInfo['box']): SliderBox {
  return { left: origin.x + box.left, width: box.width, y: Math.round(origin.y + box.top + box.height / 2) };
}

/** Opens the card of the model's first bone slider, scrolls it into view and gives its bone's title, range and box. */
async function programSlider(program: BenchProgram): Promise<SliderInfo> {
  return program.session.execute<SliderInfo>(`
    const slider = document.querySelector('#boneControls details.bone-card[data-model-record-id="1"]:not([data-group-id="roots"]) input[data-control="rx"]');
    if (!slider) throw new Error('no Rotation X slider of the model');
    slider.closest('details.bone-group').open = true;
    const card = slider.closest('details.bone-card');
    card.open = true;
    slider.scrollIntoView({ block: 'center' });
    const r = slider.getBoundingClientRect();
    return {
      title: card.querySelector('summary').textContent.trim(),
      min: Number(slider.min), max: Number(slider.max), step: Number(slider.step), value: Number(slider.value),
      box: { left: r.left, width: r.width, top: r.top, height: r.height },
    };`);
}

async function programRound(program: BenchProgram): Promise<{ figures: Figures; slider: SliderInfo }> {
  await program.showProgramPage();
  await program.session.sendKeys('#fileInput', MODEL);
  await waitFor('the model in the program', async () => ((await program.status()).startsWith('Added:') ? true : undefined), 60_000);
  await sleep(SETTLE_MS);
  const slider = await programSlider(program);
  await raiseWindowByTitle(WINDOW_TITLE);
  await sleep(500);
  const recording = await recordDrag(program, onScreen(await windowOriginByTitle(WINDOW_TITLE), slider.box));
  return { figures: figuresOf(recording), slider };
}

/** The peer's bone that the program's card stands for: the one whose friendly label is the card's title. */
function peerBone(names: readonly string[], title: string): string {
  const found = names.find((name) => friendlyBoneLabel(name) === title);
  if (found === undefined) throw new Error(`no bone of the peer's model is shown as "${title}"`);
  return found;
}

async function peerRound(peer: PeerBrowser, url: string, slider: SliderInfo): Promise<Figures> {
  await peer.showPage(url, 'sliderPage');
  try {
    await peer.session.sendKeys('#fileInput', MODEL);
    await peer.session.evaluate('await window.sliderPage.loaded();');
    const bone = peerBone(await peer.session.execute<string[]>('return window.sliderPage.boneNames()'), slider.title);
    await peer.session.execute('window.sliderPage.bindSlider(arguments[0], arguments[1], arguments[2])', bone, slider, slider.box.width);
    await sleep(SETTLE_MS);
    const box = await peer.session.execute<SliderInfo['box']>(`
      const r = document.getElementById('boneSlider').getBoundingClientRect();
      return { left: r.left, width: r.width, top: r.top, height: r.height };`);
    await raiseWindowByTitle(`\\[Automation\\] ${PEER_TITLE}`);
    await sleep(500);
    const origin = await pageOriginOnScreen(peer.session, `\\[Automation\\] ${PEER_TITLE}`);
    return figuresOf(await recordDrag(peer, onScreen(origin, box)));
  } finally {
    await peer.park();
  }
}

const server = await startPeerServer();
const program = await BenchProgram.start('frame');
const viewport = await program.session.execute<Viewport>('return { width: innerWidth, height: innerHeight }');
const sliderUrl = server.pageUrl('slider');
const peer = await PeerBrowser.open(sliderUrl, { label: 'frame', ready: 'sliderPage', viewport });
try {
  await peer.park();
  const ours: Figures[] = [];
  const theirs: Figures[] = [];
  let slider: SliderInfo | undefined;
  for (let round = 0; round < ROUNDS; round++) {
    // The peer's slider copies the program's, so the first round starts with the program.
    let p: { figures: Figures; slider: SliderInfo };
    let q: Figures;
    if (round % 2 === 0 || !slider) {
      p = await programRound(program);
      slider = p.slider;
      q = await peerRound(peer, sliderUrl, slider);
    } else {
      q = await peerRound(peer, sliderUrl, slider);
      p = await programRound(program);
    }
    ours.push(p.figures);
    theirs.push(q);
    const line = (f: Figures) => `${f.inputs} inputs, input to screen ${f.shown.toFixed(1)} ms, frame ${f.frame.toFixed(1)} ms, CPU ${f.cpuPerFrame.toFixed(1)} ms per frame`;
    console.log(`round ${round + 1} (bone "${p.slider.title}"): program ${line(p.figures)}; plain page ${line(q)}`);
  }
  const peerName = 'plain three.js page, same slider';
  const row = (measure: string, pick: (f: Figures) => number) =>
    reportRow({ benchmark: 'frame', measure, unit: 'ms', program: median(ours.map(pick)), peerName, peer: median(theirs.map(pick)), aim: '<= 1.3' });
  console.log(`frame: Fox.glb, one bone slider dragged by the pointer, median of ${ROUNDS} alternating rounds`);
  row('slider drag: input to screen', (f) => f.shown);
  row('slider drag: frame interval', (f) => f.frame);
  row('slider drag: CPU time per drawn frame', (f) => f.cpuPerFrame);
} finally {
  await peer.quit();
  await program.quit();
  await server.close();
}
