// QM3D files of one box mesh without bones, written by a test into its own
// folder: a closed box as the poser's own format holds it (Z up, metres), wound
// outward or inward, or folded through itself by trading two of its corners.
import { writeFileSync } from 'node:fs';
import { boxCorners, boxTriangles, type Vec3 } from '../../../tools/fixtures/boxes';

/**
 * outward: as boxTriangles winds it; inward: each triangle (A, B, C) as (A, C, B);
 * folded: wound outward, with the top corners over min x, min y and over max x,
 * max y traded, so that it encloses no volume.
 */
export type BoxShape = 'outward' | 'inward' | 'folded';

/** Writes the box from `min` to `max` of the given shape as `path` (.qm3d). */
export function writeBoxQM3D(path: string, name: string, min: Vec3, max: Vec3, shape: BoxShape): string {
  const corners = boxCorners(min, max);
  if (shape === 'folded') [corners[4], corners[7]] = [corners[7]!, corners[4]!];
  const outward = boxTriangles(0);
  const triangles = shape === 'inward' ? outward.map((_, k) => outward[k - (k % 3) + [0, 2, 1][k % 3]!]!) : outward;
  writeFileSync(path, JSON.stringify({ format: 'Quillmoor3DNativeRig', version: 3, name, vertices: corners.flat(), indices: triangles }));
  return path;
}
