// Page-side probes of the frames that a page shows. Each function is
// self-contained (no imports, no outer names): the benchmarks hand it to the
// web view as text through WebDriver, on the program's page and on the peer.

export interface FrameRecord {
  /** performance.now() in every frame callback, in order. */
  frames: number[];
  /** performance.now() at every "input" event of a range input, in order. */
  inputs: number[];
}

/** Starts recording frame callbacks and range inputs (until `stopFrameProbe`). */
export function startFrameProbe(): void {
  const w = window as unknown as { benchFrameProbe?: { record: FrameRecord; running: boolean } };
  const probe = { record: { frames: [] as number[], inputs: [] as number[] }, running: true };
  w.benchFrameProbe = probe;
  const tick = () => {
    if (!probe.running) return;
    probe.record.frames.push(performance.now());
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  addEventListener(
    'input',
    (event) => {
      if (probe.running && (event.target as HTMLInputElement | null)?.type === 'range') probe.record.inputs.push(performance.now());
    },
    { capture: true },
  );
}

export function stopFrameProbe(): FrameRecord {
  const w = window as unknown as { benchFrameProbe?: { record: FrameRecord; running: boolean } };
  const probe = w.benchFrameProbe;
  if (!probe) throw new Error('no frame probe is running');
  probe.running = false;
  return probe.record;
}

/** For each input, the time until the second frame callback after it: the frame that drew it is then on screen. */
export function inputToShownTimes(record: FrameRecord): number[] {
  const out: number[] = [];
  let f = 0;
  for (const input of record.inputs) {
    while (f < record.frames.length && record.frames[f]! <= input) f++;
    if (f + 1 < record.frames.length) out.push(record.frames[f + 1]! - input);
  }
  return out;
}
