// Run-time fixtures of the merged-export benchmark: closed, capped skinned tubes
// of a chosen triangle count as binary glTF files (nothing large is committed).
// Each tube hangs below its root bone, so that turning the root swings it about a
// point inside it; the tubes differ slightly in radius and length, so that no two
// of them share a surface once posed.
import { boneChainGlb } from '../support/generated-models';

export interface CappedTube {
  positions: Float32Array;
  indices: Uint32Array;
  joints: Uint16Array;
  weights: Float32Array;
  /** Where each bone sits along y. */
  boneY: number[];
}

const SEGMENTS = 96;

/**
 * A closed tube along y from `bottom` to `top` with a cap at each end (a fan
 * around a centre vertex), about `triangleTarget` triangles, each vertex bound
 * to the two nearest of `boneCount` bones spread from 0 to `top`.
 */
export function makeCappedTube(triangleTarget: number, boneCount: number, radius: number, bottom: number, top: number): CappedTube {
  const rings = Math.max(2, Math.round(triangleTarget / (2 * SEGMENTS)));
  const ringVertices = rings * SEGMENTS;
  const vertexCount = ringVertices + 2;
  const positions = new Float32Array(vertexCount * 3);
  const joints = new Uint16Array(vertexCount * 4);
  const weights = new Float32Array(vertexCount * 4);
  const boneY = Array.from({ length: boneCount }, (_, k) => (k / (boneCount - 1)) * top);
  const bind = (v: number, y: number) => {
    const place = Math.min(boneCount - 1, Math.max(0, (y / top) * (boneCount - 1)));
    const lower = Math.min(boneCount - 2, Math.floor(place));
    const t = place - lower;
    joints.set([lower, lower + 1, 0, 0], v * 4);
    weights.set([1 - t, t, 0, 0], v * 4);
  };
  for (let r = 0; r < rings; r++) {
    const y = bottom + (r / (rings - 1)) * (top - bottom);
    const wobble = radius * (1 + 0.12 * Math.sin(r * 0.21));
    for (let s = 0; s < SEGMENTS; s++) {
      const v = r * SEGMENTS + s;
      const angle = (s / SEGMENTS) * Math.PI * 2;
      positions.set([Math.cos(angle) * wobble, y, Math.sin(angle) * wobble], v * 3);
      bind(v, y);
    }
  }
  const bottomCentre = ringVertices;
  const topCentre = ringVertices + 1;
  positions.set([0, bottom, 0], bottomCentre * 3);
  positions.set([0, top, 0], topCentre * 3);
  bind(bottomCentre, bottom);
  bind(topCentre, top);

  const triangles: number[] = [];
  for (let r = 0; r + 1 < rings; r++) {
    for (let s = 0; s < SEGMENTS; s++) {
      const a = r * SEGMENTS + s;
      const b = r * SEGMENTS + ((s + 1) % SEGMENTS);
      // Outward: the side faces wind counter-clockwise seen from outside.
      triangles.push(a, a + SEGMENTS, b, b, a + SEGMENTS, b + SEGMENTS);
    }
  }
  const last = (rings - 1) * SEGMENTS;
  for (let s = 0; s < SEGMENTS; s++) {
    const next = (s + 1) % SEGMENTS;
    triangles.push(bottomCentre, s, next);
    triangles.push(topCentre, last + next, last + s);
  }
  return { positions, indices: Uint32Array.from(triangles), joints, weights, boneY };
}

/** A binary glTF of one capped skinned tube with a bone chain "<name>_Root", "<name>_Bone_1", ... */
export function makeTubeGlb(name: string, triangleTarget: number, radius: number, bottom: number, top: number): Uint8Array {
  const boneCount = 6;
  const tube = makeCappedTube(triangleTarget, boneCount, radius, bottom, top);
  const extent = radius * 1.2;
  return boneChainGlb({
    name,
    generator: 'Quillmoor3D merged-export benchmark',
    boneNames: tube.boneY.map((_, k) => (k === 0 ? `${name}_Root` : `${name}_Bone_${k}`)),
    boneY: tube.boneY,
    positions: tube.positions,
    joints: tube.joints,
    weights: tube.weights,
    indices: tube.indices,
    min: [-extent, bottom, -extent],
    max: [extent, top, extent],
  });
}
