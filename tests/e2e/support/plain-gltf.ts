// Small glTF files of one plain mesh (no skin, no material), written by a test
// into its own folder: a closed box away from the origin, or an open plane.
import { writeFileSync } from 'node:fs';
import { boxCorners, boxTriangles, type Vec3 } from '../../../tools/fixtures/boxes';

/** A glTF (JSON, embedded buffer) of one mesh named `name` with these corners and triangles. */
function plainMeshGltf(name: string, corners: Vec3[], triangles: number[]): string {
  const positions = Buffer.from(new Float32Array(corners.flat()).buffer);
  const indices = Buffer.from(new Uint32Array(triangles).buffer);
  const min = [0, 1, 2].map((axis) => Math.min(...corners.map((c) => c[axis]!)));
  const max = [0, 1, 2].map((axis) => Math.max(...corners.map((c) => c[axis]!)));
  return JSON.stringify({
    asset: { version: '2.0', generator: 'Quillmoor3D test' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ name, mesh: 0 }],
    meshes: [{ name, primitives: [{ attributes: { POSITION: 0 }, indices: 1 }] }],
    accessors: [
      { bufferView: 0, componentType: 5126, count: corners.length, type: 'VEC3', min, max },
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
  writeFileSync(path, plainMeshGltf(name, boxCorners(min, max), boxTriangles(0)));
  return path;
}

/** Writes a square of two triangles, open all round, as `path` (.gltf). */
export function writePlaneGltf(path: string, name: string, size: number): string {
  writeFileSync(path, plainMeshGltf(name, [[0, 0, 0], [size, 0, 0], [size, 0, size], [0, 0, size]], [0, 2, 1, 0, 3, 2]));
  return path;
}
