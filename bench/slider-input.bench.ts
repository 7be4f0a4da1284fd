// One bone slider input event with three models loaded (one QM3D figure and two
// skinned GLB tubes, about 150,000 vertices in all): the time from the input
// event to the skinned pose, in Chromium. The target is 8 ms.
// A second scene keeps the vertex count but makes the QM3D figure tiny, which
// separates the CPU skinning of native rigs from everything else on the path.
// Run: npx vite-node bench/slider-input.bench.ts [verticesPerModel] [bonesPerModel]
// (QM_DIST_DIR: an existing build of the page instead of a fresh one.)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { Browser } from 'playwright-core';
import { build } from 'vite';
import { launchChromium, openPage } from '../tests/e2e/support/chromium';
import { startStaticServer } from '../tests/e2e/support/static-server';
import { repoRoot } from '../tests/e2e/support/paths';
import { makeQM3DText, makeSkinnedGlb } from './slider-input.fixtures';
import { loadBenchScene, timeSliderInputs, type SliderTiming } from './slider-input.page';

const VERTICES_PER_MODEL = Number(process.argv[2] ?? 50_000);
const BONES_PER_MODEL = Number(process.argv[3] ?? 60);
const ROUNDS = 3;
const EVENTS = 200;
const WARM_UP = 30;
const TARGET_MS = 8;

interface Scene {
  label: string;
  qm3dVertices: number;
  glbVertices: number;
}

const scenes: Scene[] = [
  { label: 'QM3D and two GLB of equal size', qm3dVertices: VERTICES_PER_MODEL, glbVertices: VERTICES_PER_MODEL },
  { label: 'a tiny QM3D and two larger GLB', qm3dVertices: 640, glbVertices: Math.round((3 * VERTICES_PER_MODEL - 640) / 2) },
];

async function pageDir(): Promise<{ dir: string; cleanUp: () => void }> {
  if (process.env.QM_DIST_DIR) return { dir: process.env.QM_DIST_DIR, cleanUp: () => undefined };
  const dir = mkdtempSync(join(tmpdir(), 'qm-slider-bench-'));
  await build({ configFile: resolve(repoRoot, 'vite.config.ts'), logLevel: 'warn', build: { outDir: dir, emptyOutDir: true } });
  return { dir, cleanUp: () => rmSync(dir, { recursive: true, force: true }) };
}

async function measure(browser: Browser, url: string, scene: Scene): Promise<SliderTiming> {
  const qm3dText = makeQM3DText(scene.qm3dVertices, BONES_PER_MODEL);
  const glbFiles = ['bench-tube-a.glb', 'bench-tube-b.glb'].map((name) => ({
    name,
    base64: Buffer.from(makeSkinnedGlb(scene.glbVertices, BONES_PER_MODEL, name.replace('.glb', ''))).toString('base64'),
  }));
  const { page, close } = await openPage(browser, url);
  try {
    await page.waitForFunction(() => typeof (window as unknown as Record<string, unknown>).quillmoorAddQM3DText === 'function');
    await page.evaluate(loadBenchScene, { qm3dText, glbFiles });
    let best: SliderTiming | null = null;
    for (let round = 0; round < ROUNDS; round++) {
      const timing = await page.evaluate(timeSliderInputs, { count: EVENTS, warmUp: WARM_UP });
      if (!best || timing.medianMs < best.medianMs) best = timing;
    }
    return best!;
  } finally {
    await close();
  }
}

async function main(): Promise<void> {
  const { dir, cleanUp } = await pageDir();
  const server = await startStaticServer(dir);
  const browser = await launchChromium();
  const fixed = (ms: number) => ms.toFixed(2);
  try {
    console.log(`${BONES_PER_MODEL} bones per model; the QM3D figure carries a textured preview (one vertex per triangle corner)`);
    for (const scene of scenes) {
      const timing = await measure(browser, `${server.url}/`, scene);
      console.log(
        `${scene.label} (QM3D ${scene.qm3dVertices} + GLB 2 × ${scene.glbVertices} vertices): ` +
          `median ${fixed(timing.medianMs)} ms, p90 ${fixed(timing.p90Ms)} ms, p99 ${fixed(timing.p99Ms)} ms, ` +
          `max ${fixed(timing.maxMs)} ms (best of ${ROUNDS} rounds of ${EVENTS}; target ${TARGET_MS} ms)`,
      );
    }
  } finally {
    await browser.close();
    await server.close();
    cleanUp();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
