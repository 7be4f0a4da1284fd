// QM3D files of one mesh without bones, written by a test into its own folder,
// as the poser's own format holds them (Z up, metres): a closed box wound
// outward or inward, or folded through itself by trading two of its corners;
// or an octahedron wound outward with a box wound inward in the same mesh.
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
  return writeMeshQM3D(path, name, corners, shape === 'inward' ? inward(boxTriangles(0)) : boxTriangles(0));
}

/**
 * Writes as `path` (.qm3d) one mesh of the octahedron |x| + |y| + |z − 1| ≤ 1
 * (standing on its lower tip at the origin) wound outward and the box from
 * `min` to `max` wound inward.
 */
export function writeOctahedronWithInwardBoxQM3D(path: string, name: string, min: Vec3, max: Vec3): string {
  const octahedron: Vec3[] = [[1, 0, 1], [-1, 0, 1], [0, 1, 1], [0, -1, 1], [0, 0, 2], [0, 0, 0]];
  const outward = [0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5];
  return writeMeshQM3D(path, name, [...octahedron, ...boxCorners(min, max)], [...outward, ...inward(boxTriangles(octahedron.length))]);
}

/** Each triangle (A, B, C) as (A, C, B). */
const inward = (triangles: number[]) => triangles.map((_, k) => triangles[k - (k % 3) + [0, 2, 1][k % 3]!]!);

function writeMeshQM3D(path: string, name: string, corners: Vec3[], triangles: number[]): string {
  writeFileSync(path, JSON.stringify({ format: 'Quillmoor3DNativeRig', version: 3, name, vertices: corners.flat(), indices: triangles }));
  return path;
}
