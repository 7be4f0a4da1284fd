// The skinning benchmark in a browser or web view: open index.html of this
// folder through Vite (npx vite bench/skinning) and read the result on the
// page or from window.skinningBenchmarkResult.
import { makeSkinningWorkload, timeKernel, BONES, INFLUENCES_PER_VERTEX, VERTICES } from './skinning-workload';

const output = document.getElementById('result')!;
output.textContent = 'running…';
setTimeout(() => {
  const workload = makeSkinningWorkload();
  let best = timeKernel(workload, 200, 50);
  for (let round = 1; round < 3; round++) {
    const timing = timeKernel(workload, 200, 5);
    if (timing.median < best.median) best = timing;
  }
  const result = { vertices: VERTICES, influences: INFLUENCES_PER_VERTEX, bones: BONES, userAgent: navigator.userAgent, ...best };
  (window as unknown as Record<string, unknown>)['skinningBenchmarkResult'] = result;
  output.textContent = JSON.stringify(result, null, 2);
}, 0);
