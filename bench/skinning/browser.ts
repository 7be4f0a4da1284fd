// The page of the skinning benchmark: the page's CPU skinning kernel on the
// benchmark's mesh, timed in the web view on request (`window.skinningBenchmark`),
// so that the driver can alternate its rounds with the C++ reference's. The
// web view's clock has a resolution of a millisecond, so each sample times a
// batch of calls.
import { skinVertexPositions } from '../../frontend/rig/native-skinning';
import { BONES, VERTICES, makeSkinningWorkload } from './skinning-workload';

const BATCH = 10;
const { positions, starts, weightBones, weightValues, matrices } = makeSkinningWorkload();
const target = new Float32Array(VERTICES * 3);
const call = () => skinVertexPositions(positions, target, VERTICES, starts, weightBones, weightValues, matrices, BONES);

(window as unknown as Record<string, unknown>)['skinningBenchmark'] = (calls: number, warmUp: number) => {
  for (let i = 0; i < warmUp; i++) call();
  const samples: number[] = [];
  for (let i = 0; i < Math.max(1, Math.round(calls / BATCH)); i++) {
    const started = performance.now();
    for (let k = 0; k < BATCH; k++) call();
    samples.push((performance.now() - started) / BATCH);
  }
  samples.sort((a, b) => a - b);
  return { median: samples[Math.floor(samples.length / 2)]!, min: samples[0]!, checksum: target.reduce((sum, v) => sum + v, 0) };
};
document.getElementById('result')!.textContent = 'ready';
