// QM3D files of one mesh without bones, written by a test into its own folder,
// as the poser's own format holds them (Z up, metres): a closed box wound
// outward or inward, or folded through itself by trading two of its corners;
// or an octahedron wound outward with a box wound inward in the same mesh; or
// a sphere with a double-sided box in the same mesh; or boxes of either winding
// in one mesh, where corners at one place are one vertex.
import { writeFileSync } from 'node:fs';
import { boxCorners, boxTriangles, type Vec3 } from '../../../tools/fixtures/boxes';
import { signedVolume } from './stl-files';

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

/**
 * Writes as `path` (.qm3d) one mesh of a UV sphere of radius 1 about (0, 0, 1)
 * (`rings` bands from pole to pole, `segments` around), wound outward, and the
 * box from `min` to `max` double-sided: each of its 12 triangles twice, once
 * wound each way, on its 8 corners. Returns the sphere's own volume as wound.
 */
export function writeSphereWithDoubleSidedBoxQM3D(path: string, name: string, min: Vec3, max: Vec3, rings = 48, segments = 64): number {
  const corners: Vec3[] = [[0, 0, 2]];
  for (let i = 1; i < rings; i++) {
    const polar = (Math.PI * i) / rings;
    for (let j = 0; j < segments; j++) {
      const around = (2 * Math.PI * j) / segments;
      corners.push([Math.sin(polar) * Math.cos(around), Math.sin(polar) * Math.sin(around), 1 + Math.cos(polar)]);
    }
  }
  corners.push([0, 0, 0]);
  const south = corners.length - 1;
  const at = (ring: number, j: number) => 1 + (ring - 1) * segments + (j % segments);
  // Counter-clockwise seen from outside: the angle around grows to the left of a walk southward.
  const sphere: number[] = [];
  for (let j = 0; j < segments; j++) {
    sphere.push(0, at(1, j), at(1, j + 1));
    for (let ring = 1; ring < rings - 1; ring++) {
      sphere.push(at(ring, j), at(ring + 1, j), at(ring + 1, j + 1), at(ring, j), at(ring + 1, j + 1), at(ring, j + 1));
    }
    sphere.push(at(rings - 1, j), south, at(rings - 1, j + 1));
  }
  const box = boxTriangles(corners.length);
  writeMeshQM3D(path, name, [...corners, ...boxCorners(min, max)], [...sphere, ...box, ...inward(box)]);
  return signedVolume(Float32Array.from(sphere.flatMap((k) => corners[k]!)));
}

/** Writes as `path` (.qm3d) one mesh of the boxes, each wound outward or inward; corners at one place are one vertex. */
export function writeBoxesQM3D(path: string, name: string, boxes: { min: Vec3; max: Vec3; shape: 'outward' | 'inward' }[]): string {
  const corners: Vec3[] = [];
  const triangles: number[] = [];
  for (const { min, max, shape } of boxes) {
    const index = boxCorners(min, max).map((corner) => {
      const same = corners.findIndex((other) => other.every((value, axis) => value === corner[axis]));
      return same >= 0 ? same : corners.push(corner) - 1;
    });
    const box = boxTriangles(0).map((k) => index[k]!);
    triangles.push(...(shape === 'inward' ? inward(box) : box));
  }
  return writeMeshQM3D(path, name, corners, triangles);
}

/** Each triangle (A, B, C) as (A, C, B). */
const inward = (triangles: number[]) => triangles.map((_, k) => triangles[k - (k % 3) + [0, 2, 1][k % 3]!]!);

function writeMeshQM3D(path: string, name: string, corners: Vec3[], triangles: number[]): string {
  writeFileSync(path, JSON.stringify({ format: 'Quillmoor3DNativeRig', version: 3, name, vertices: corners.flat(), indices: triangles }));
  return path;
}
