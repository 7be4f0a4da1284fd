// Run-time fixtures of the merged-export benchmark's nests: one mesh of many
// closed shells, as a model that keeps them in one mesh holds them (nothing
// large is committed). Y-up, metres.
import { boxCorners, boxTriangles, type Vec3 } from '../../tools/fixtures/boxes';
import { glbBytes, packBinary } from '../support/generated-models';

/** One triangle mesh: x, y, z per vertex, three corners per triangle. */
export interface ShellsMesh {
  positions: Float32Array;
  triangles: Uint32Array;
}

/**
 * `count` closed rods wound inward, side by side and apart: each 2 m long and
 * 2 cm thick, along the diagonal (1, 1, 1), in a square grid 5 cm apart across
 * it, its sides cut into `pieces` along its length (as a modelled rod is).
 * Every rod's bounds overlap every other's; no two rods touch.
 */
export function inwardRods(count: number, pieces = 20): ShellsMesh {
  const along = unit([1, 1, 1]);
  const across = unit([1, -1, 0]);
  const third = crossOf(along, across);
  const side = Math.ceil(Math.sqrt(count));
  // One rod along x about the origin: a square ring of 4 corners at each of pieces + 1 stations.
  const ring: [number, number][] = [[-0.01, -0.01], [0.01, -0.01], [0.01, 0.01], [-0.01, 0.01]];
  const positions: number[] = [];
  const triangles: number[] = [];
  for (let k = 0; k < count; k++) {
    const u = 0.05 * ((k % side) - (side - 1) / 2), w = 0.05 * (Math.floor(k / side) - (side - 1) / 2);
    const base = positions.length / 3;
    for (let station = 0; station <= pieces; station++) {
      const a = -1 + (2 * station) / pieces;
      for (const [b, c] of ring) {
        for (let axis = 0; axis < 3; axis++) positions.push(a * along[axis]! + (u + b) * across[axis]! + (w + c) * third[axis]!);
      }
    }
    const at = (station: number, corner: number) => base + 4 * station + (corner % 4);
    // Wound inward: seen from outside, clockwise.
    for (let station = 0; station < pieces; station++) {
      for (let corner = 0; corner < 4; corner++) {
        triangles.push(at(station, corner), at(station + 1, corner), at(station + 1, corner + 1));
        triangles.push(at(station, corner), at(station + 1, corner + 1), at(station, corner + 1));
      }
    }
    triangles.push(at(0, 0), at(0, 1), at(0, 2), at(0, 0), at(0, 2), at(0, 3));
    triangles.push(at(pieces, 0), at(pieces, 2), at(pieces, 1), at(pieces, 0), at(pieces, 3), at(pieces, 2));
  }
  return { positions: Float32Array.from(positions), triangles: Uint32Array.from(triangles) };
}

/**
 * A UV sphere of radius 1 about the origin of about `sphereTriangles`
 * triangles, with `cavities` small inward boxes in a grid inside it, apart
 * from each other and from its surface.
 */
export function bodyWithCavities(sphereTriangles: number, cavities: number): ShellsMesh {
  const segments = Math.max(8, Math.round(Math.sqrt(sphereTriangles / 2)));
  const rings = Math.max(4, Math.round(sphereTriangles / (2 * segments)));
  const perSide = Math.ceil(Math.cbrt(cavities));
  const cavityCount = cavities;
  const sphereVertices = 2 + (rings - 1) * segments;
  const positions = new Float32Array(3 * (sphereVertices + 8 * cavityCount));
  const triangles = new Uint32Array(3 * (2 * segments * (rings - 1) + 12 * cavityCount));
  let v = 0;
  let o = 0;
  const vertex = (x: number, y: number, z: number) => {
    positions.set([x, y, z], 3 * v);
    return v++;
  };
  const top = vertex(0, 1, 0);
  for (let r = 1; r < rings; r++) {
    const polar = (Math.PI * r) / rings;
    for (let s = 0; s < segments; s++) {
      const around = (2 * Math.PI * s) / segments;
      vertex(Math.sin(polar) * Math.cos(around), Math.cos(polar), -Math.sin(polar) * Math.sin(around));
    }
  }
  const bottom = vertex(0, -1, 0);
  const at = (r: number, s: number) => 1 + (r - 1) * segments + (s % segments);
  const triangle = (a: number, b: number, c: number) => {
    triangles.set([a, b, c], o);
    o += 3;
  };
  // Outward: counter-clockwise seen from outside.
  for (let s = 0; s < segments; s++) triangle(top, at(1, s), at(1, s + 1));
  for (let r = 1; r + 1 < rings; r++) {
    for (let s = 0; s < segments; s++) {
      triangle(at(r, s), at(r + 1, s), at(r + 1, s + 1));
      triangle(at(r, s), at(r + 1, s + 1), at(r, s + 1));
    }
  }
  for (let s = 0; s < segments; s++) triangle(bottom, at(rings - 1, s + 1), at(rings - 1, s));
  // The cavities in a cube well inside the sphere: side 1.1, so its corners are 0.95 from the centre.
  const pitch = 1.1 / perSide;
  for (let k = 0; k < cavityCount; k++) {
    const cell = [k % perSide, Math.floor(k / perSide) % perSide, Math.floor(k / (perSide * perSide))];
    const min = cell.map((c) => -0.55 + (c + 0.25) * pitch) as Vec3;
    const max = min.map((c) => c + 0.5 * pitch) as Vec3;
    const base = v;
    for (const corner of boxCorners(min, max)) vertex(...corner);
    const outward = boxTriangles(base);
    for (let t = 0; t < outward.length; t += 3) triangle(outward[t]!, outward[t + 2]!, outward[t + 1]!);
  }
  return { positions, triangles };
}

/** A binary glTF of the mesh as one plain mesh (no skin, no material) named `name`. */
export function plainMeshGlb(name: string, { positions, triangles }: ShellsMesh): Uint8Array {
  const { bin, views } = packBinary([positions, triangles]);
  const min = [0, 1, 2].map((axis) => positions.reduce((low, value, i) => (i % 3 === axis ? Math.min(low, value) : low), Infinity));
  const max = [0, 1, 2].map((axis) => positions.reduce((high, value, i) => (i % 3 === axis ? Math.max(high, value) : high), -Infinity));
  return glbBytes({
    asset: { version: '2.0', generator: 'Quillmoor3D merged-export benchmark' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ name, mesh: 0 }],
    meshes: [{ name, primitives: [{ attributes: { POSITION: 0 }, indices: 1 }] }],
    buffers: [{ byteLength: bin.byteLength }],
    bufferViews: views,
    accessors: [
      { bufferView: 0, componentType: 5126, count: positions.length / 3, type: 'VEC3', min, max },
      { bufferView: 1, componentType: 5125, count: triangles.length, type: 'SCALAR' },
    ],
  }, bin);
}

function crossOf(a: Vec3, b: Vec3): Vec3 {
  return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
}

function unit(a: Vec3): Vec3 {
  const length = Math.hypot(...a);
  return [a[0] / length, a[1] / length, a[2] / length];
}
