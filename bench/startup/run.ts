// Start-up benchmark: from launching the program (the automation build, under
// the virtual display) to its first rendered frame, and the size of the
// embedded front end. Run: xvfb-run -a npx vite-node bench/startup/run.ts
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir } from '../../tests/e2e/support/paths';
import { ProgramSession } from '../../tests/e2e/support/webdriver';

const RUNS = Number(process.env.RUNS ?? 7);

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function oneStart(): Promise<number> {
  let launchedAt = 0;
  const session = await ProgramSession.start({ label: 'bench-start', beforeLaunch: () => (launchedAt = Date.now()) });
  try {
    const firstFrameAt = await session.execute<number>(`
      const mark = performance.getEntriesByName('quillmoor:first-frame')[0];
      return mark ? performance.timeOrigin + mark.startTime : NaN;`);
    return firstFrameAt - launchedAt;
  } finally {
    await session.quit();
  }
}

const times: number[] = [];
for (let i = 0; i < RUNS; i++) times.push(await oneStart());
console.log(`process start to first frame: median ${median(times).toFixed(0)} ms, min ${Math.min(...times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms over ${RUNS} starts`);

const generated = readFileSync(join(buildDir, 'generated', 'embedded_assets.cpp'), 'utf8');
const stored = [...generated.matchAll(/const std::uint8_t (kPage|kBundle)\[(\d+)\]/g)].map(
  (m) => [m[1] as 'kPage' | 'kBundle', Number(m[2])] as const,
);
const dist = join(buildDir, 'dist');
const bundle = readdirSync(join(dist, 'assets'))[0];
const plain = { kPage: statSync(join(dist, 'index.html')).size, kBundle: statSync(join(dist, 'assets', bundle)).size };
for (const [name, size] of stored) {
  const label = name === 'kPage' ? 'index.html' : `assets/${bundle}`;
  console.log(`${label}: ${plain[name]} bytes, ${size} bytes as Brotli (${((100 * size) / plain[name]).toFixed(1)} %)`);
}
