// Small glTF files of one plain mesh (no skin, no material), written by a test
// into its own folder: a closed box away from the origin, an open plane, or a
// closed sphere of any size.
import { writeFileSync } from 'node:fs';
import { boxCorners, boxTriangles, type Vec3 } from '../../../tools/fixtures/boxes';

/** A glTF (JSON, embedded buffer) of one mesh named `name` with these corners (x, y, z each) and triangles. */
function plainMeshGltf(name: string, corners: Float32Array, triangles: Uint32Array): string {
  const positions = Buffer.from(corners.buffer, corners.byteOffset, corners.byteLength);
  const indices = Buffer.from(triangles.buffer, triangles.byteOffset, triangles.byteLength);
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  corners.forEach((value, k) => {
    min[k % 3] = Math.min(min[k % 3]!, value);
    max[k % 3] = Math.max(max[k % 3]!, value);
  });
  return JSON.stringify({
    asset: { version: '2.0', generator: 'Quillmoor3D test' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ name, mesh: 0 }],
    meshes: [{ name, primitives: [{ attributes: { POSITION: 0 }, indices: 1 }] }],
    accessors: [
      { bufferView: 0, componentType: 5126, count: corners.length / 3, type: 'VEC3', min, max },
      { bufferView: 1, componentType: 5125, count: triangles.length, type: 'SCALAR' },
    ],
    bufferViews: [
      { buffer: 0, byteOffset: 0, byteLength: positions.length, target: 34962 },
      { buffer: 0, byteOffset: positions.length, byteLength: indices.length, target: 34963 },
    ],
    buffers: [{
      byteLength: positions.length + indices.length,
      uri: 'data:application/octet-stream;base64,' + Buffer.concat([positions, indices]).toString('base64'),
    }],
  });
}

/** Writes a closed box from `min` to `max` as `path` (.gltf). */
export function writeBoxGltf(path: string, name: string, min: Vec3, max: Vec3): string {
  writeFileSync(path, plainMeshGltf(name, new Float32Array(boxCorners(min, max).flat()), new Uint32Array(boxTriangles(0))));
  return path;
}

/** Writes a square of two triangles, open all round, as `path` (.gltf). */
export function writePlaneGltf(path: string, name: string, size: number): string {
  const corners = new Float32Array([0, 0, 0, size, 0, 0, size, 0, size, 0, 0, size]);
  writeFileSync(path, plainMeshGltf(name, corners, new Uint32Array([0, 2, 1, 0, 3, 2])));
  return path;
}

/**
 * Writes a closed sphere of radius 1 with `segments` around and `rings` from
 * pole to pole, 2 · segments · (rings − 1) triangles, as `path` (.gltf): a
 * mesh as large as a test needs.
 */
export function writeSphereGltf(path: string, name: string, segments: number, rings: number): string {
  const corners = new Float32Array(3 * (2 + segments * (rings - 1)));
  corners.set([0, 1, 0]);
  for (let r = 1; r < rings; r++) {
    const polar = (Math.PI * r) / rings;
    for (let s = 0; s < segments; s++) {
      const around = (2 * Math.PI * s) / segments;
      corners.set([Math.sin(polar) * Math.cos(around), Math.cos(polar), Math.sin(polar) * Math.sin(around)], 3 * ring(r, s));
    }
  }
  const south = corners.length / 3 - 1;
  corners.set([0, -1, 0], 3 * south);
  function ring(r: number, s: number): number {
    return 1 + (r - 1) * segments + (s % segments);
  }
  const triangles = new Uint32Array(6 * segments * (rings - 1));
  let t = 0;
  const add = (...corner: number[]) => {
    triangles.set(corner, t);
    t += corner.length;
  };
  for (let s = 0; s < segments; s++) {
    add(0, ring(1, s + 1), ring(1, s));
    for (let r = 1; r + 1 < rings; r++) add(ring(r, s), ring(r, s + 1), ring(r + 1, s + 1), ring(r, s), ring(r + 1, s + 1), ring(r + 1, s));
    add(south, ring(rings - 1, s), ring(rings - 1, s + 1));
  }
  writeFileSync(path, plainMeshGltf(name, corners, triangles));
  return path;
}
