// A glTF of a unit cube whose six faces have six colours, with a small nose of
// the -z face's colour sticking out of that face: seen along an axis it shows
// one face, and where the nose appears on the screen tells which way is up.
import { writeFileSync } from 'node:fs';
import { boxCorners, boxTriangles, type Vec3 } from '../../../tools/fixtures/boxes';

/** The face colours (linear RGB, 0..1), in the face order of `boxTriangles`. */
export const cubeFaceColours = {
  back: [1, 1, 0], // -z: yellow, also the nose
  front: [0, 0, 1], // +z: blue
  bottom: [1, 0, 1], // -y: magenta
  top: [0, 1, 0], // +y: green
  left: [0, 1, 1], // -x: cyan
  right: [1, 0, 0], // +x: red
} as const satisfies Record<string, Vec3>;

export type CubeFace = keyof typeof cubeFaceColours;

const faceOrder: CubeFace[] = ['back', 'front', 'bottom', 'top', 'left', 'right'];
const faceNormals: Vec3[] = [[0, 0, -1], [0, 0, 1], [0, -1, 0], [0, 1, 0], [-1, 0, 0], [1, 0, 0]];

/** One primitive per face and box: six corners, their normals, and the material of the face's colour. */
function facePrimitives(min: Vec3, max: Vec3, colourOf: (face: CubeFace) => CubeFace) {
  const corners = boxCorners(min, max);
  const triangles = boxTriangles(0);
  return faceOrder.map((face, f) => ({
    positions: triangles.slice(6 * f, 6 * f + 6).flatMap((corner) => corners[corner]!),
    normals: Array.from({ length: 6 }, () => faceNormals[f]!).flat(),
    material: faceOrder.indexOf(colourOf(face)),
  }));
}

/** Writes the cube (0 ≤ y ≤ 1, |x|, |z| ≤ 0.5) with its nose on the -z face as `path` (.gltf). */
export function writeColourCubeGltf(path: string): string {
  const primitives = [
    ...facePrimitives([-0.5, 0, -0.5], [0.5, 1, 0.5], (face) => face),
    ...facePrimitives([-0.15, 0.35, -0.9], [0.15, 0.65, -0.5], () => 'back'),
  ];
  const floats = primitives.flatMap((p) => [...p.positions, ...p.normals]);
  const data = Buffer.from(new Float32Array(floats).buffer);
  const bufferViews = primitives.flatMap((_, k) => [0, 1].map((half) => ({ buffer: 0, byteOffset: (2 * k + half) * 72, byteLength: 72, target: 34962 })));
  const accessors = primitives.flatMap((p, k) => {
    const position = { bufferView: 2 * k, componentType: 5126, count: 6, type: 'VEC3' };
    const min = [0, 1, 2].map((axis) => Math.min(...p.positions.filter((_, i) => i % 3 === axis)));
    const max = [0, 1, 2].map((axis) => Math.max(...p.positions.filter((_, i) => i % 3 === axis)));
    return [{ ...position, min, max }, { ...position, bufferView: 2 * k + 1 }];
  });
  writeFileSync(path, JSON.stringify({
    asset: { version: '2.0', generator: 'Quillmoor3D test' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ name: 'ColourCube', mesh: 0 }],
    meshes: [{ name: 'ColourCube', primitives: primitives.map((p, k) => ({ attributes: { POSITION: 2 * k, NORMAL: 2 * k + 1 }, material: p.material })) }],
    materials: faceOrder.map((face) => ({
      name: face,
      pbrMetallicRoughness: { baseColorFactor: [...cubeFaceColours[face], 1], metallicFactor: 0, roughnessFactor: 1 },
    })),
    accessors,
    bufferViews,
    buffers: [{ byteLength: data.length, uri: 'data:application/octet-stream;base64,' + data.toString('base64') }],
  }));
  return path;
}
