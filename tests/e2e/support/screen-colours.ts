// Reading grabs of the screen (r, g, b bytes per pixel, row by row) by colour:
// which hue each pixel has, where each hue lies, and how near a colour the
// pixels are. Lighting scales a face's colour but keeps its hue.

export type Hue = 'red' | 'yellow' | 'green' | 'cyan' | 'blue' | 'magenta';
const hues: Hue[] = ['red', 'yellow', 'green', 'cyan', 'blue', 'magenta'];

/** The nearest of the six primary and secondary hues, or null for greys and near-black pixels. */
export function hueOf(r: number, g: number, b: number): Hue | null {
  const max = Math.max(r, g, b);
  const spread = max - Math.min(r, g, b);
  if (max < 40 || spread < 0.5 * max) return null;
  let degrees: number;
  if (max === r) degrees = (60 * (g - b)) / spread;
  else if (max === g) degrees = 120 + (60 * (b - r)) / spread;
  else degrees = 240 + (60 * (r - g)) / spread;
  return hues[Math.round(((degrees + 360) % 360) / 60) % 6]!;
}

export interface HuePatch {
  /** Pixels of the hue. */
  count: number;
  /** Their mean column and row. */
  x: number;
  y: number;
}

/** Where each hue lies in a grab `width` pixels wide; hues that do not occur are missing. */
export function hueCensus(pixels: Buffer, width: number): Map<Hue, HuePatch> {
  const sums = new Map<Hue, { count: number; x: number; y: number }>();
  for (let i = 0, p = 0; i < pixels.length; i += 3, p++) {
    const hue = hueOf(pixels[i]!, pixels[i + 1]!, pixels[i + 2]!);
    if (!hue) continue;
    const sum = sums.get(hue) ?? { count: 0, x: 0, y: 0 };
    sum.count++;
    sum.x += p % width;
    sum.y += Math.floor(p / width);
    sums.set(hue, sum);
  }
  return new Map([...sums].map(([hue, s]) => [hue, { count: s.count, x: s.x / s.count, y: s.y / s.count }]));
}

/** The share of pixels whose every channel is within `tolerance` of `rgb`. */
export function shareNear(pixels: Buffer, rgb: readonly [number, number, number], tolerance: number): number {
  let near = 0;
  for (let i = 0; i < pixels.length; i += 3) {
    if ([0, 1, 2].every((c) => Math.abs(pixels[i + c]! - rgb[c]!) <= tolerance)) near++;
  }
  return near / (pixels.length / 3);
}

export interface HueRun {
  hue: Hue;
  /** Its first column, and how many columns it spans. */
  start: number;
  length: number;
}

/** The runs of one hue along row `row` of a grab `width` pixels wide; pixels of no hue end a run. */
export function hueRuns(pixels: Buffer, width: number, row: number): HueRun[] {
  const runs: HueRun[] = [];
  let last: Hue | null = null;
  for (let x = 0; x < width; x++) {
    const i = 3 * (row * width + x);
    const hue = hueOf(pixels[i]!, pixels[i + 1]!, pixels[i + 2]!);
    if (hue && hue === last) runs[runs.length - 1]!.length++;
    else if (hue) runs.push({ hue, start: x, length: 1 });
    last = hue;
  }
  return runs;
}
