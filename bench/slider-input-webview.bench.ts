// The slider benchmark of slider-input.bench.ts in the real program's web view
// (the automation build over WebDriver, under a virtual display).
// Run: xvfb-run -a npx vite-node bench/slider-input-webview.bench.ts [verticesPerModel] [bonesPerModel]
import { ProgramSession } from '../tests/e2e/support/webdriver';
import { makeQM3DText, makeSkinnedGlb } from './slider-input.fixtures';
import { loadBenchScene, timeSliderInputs, type SliderTiming } from './slider-input.page';

const VERTICES_PER_MODEL = Number(process.argv[2] ?? 50_000);
const BONES_PER_MODEL = Number(process.argv[3] ?? 60);

const session = await ProgramSession.start({ label: 'slider-bench' });
try {
  await session.setScriptTimeout(300_000);
  const scene = {
    qm3dText: makeQM3DText(VERTICES_PER_MODEL, BONES_PER_MODEL),
    glbFiles: ['tube-a.glb', 'tube-b.glb'].map((name) => ({
      name,
      base64: Buffer.from(makeSkinnedGlb(VERTICES_PER_MODEL, BONES_PER_MODEL, name)).toString('base64'),
    })),
  };
  await session.evaluate(`return await (${loadBenchScene.toString()})(args[0]);`, scene);
  const timing = await session.evaluate<SliderTiming>(`return (${timeSliderInputs.toString()})(args[0]);`, { count: 200, warmUp: 30 });
  console.log(`web view, ${timing.models?.replace(/\s+/g, ' ')}`);
  console.log(
    `one slider input: median ${timing.medianMs.toFixed(2)} ms, p90 ${timing.p90Ms.toFixed(2)} ms, ` +
      `p99 ${timing.p99Ms.toFixed(2)} ms, max ${timing.maxMs.toFixed(2)} ms over ${timing.samples} events (target 8 ms)`,
  );
} finally {
  await session.quit();
}
