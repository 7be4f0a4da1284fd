// Where the time of the merged export's union goes: each left-to-right step of
// three-bvh-csg's union timed apart from the seal that closes its seams. Runs
// the same in Node and in the web view page of this folder.
import { BufferAttribute, BufferGeometry, Vector3 } from 'three';
import { ADDITION, Brush, Evaluator } from 'three-bvh-csg';
import { sealTriangles } from '../../frontend/export/mesh-seal';
import { SEAL_TOLERANCE_SHARE, prepareUnionInput } from '../../frontend/export/scene-union';

export interface IndexedPart {
  vertProperties: Float32Array;
  triVerts: Uint32Array;
}

export interface StepTiming {
  prepareMs: number;
  unionMs: number;
  sealMs: number;
  triangles: number;
}

/** Unions the parts from left to right as the export does, timing each step's union and seal. */
export function timeUnionSteps(parts: IndexedPart[]): StepTiming[] {
  const evaluator = new Evaluator();
  evaluator.attributes = ['position', 'normal'];
  evaluator.useGroups = false;
  const geometries = parts.map((part) => {
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(part.vertProperties, 3));
    geometry.setIndex(new BufferAttribute(part.triVerts, 1));
    return geometry;
  });
  let result = prepareUnionInput(geometries[0]!);
  const steps: StepTiming[] = [];
  for (let i = 1; i < geometries.length; i++) {
    let started = performance.now();
    const next = prepareUnionInput(geometries[i]!);
    const prepareMs = performance.now() - started;
    started = performance.now();
    const union = evaluator.evaluate(new Brush(result), new Brush(next), ADDITION).geometry;
    const unionMs = performance.now() - started;
    started = performance.now();
    union.computeBoundingBox();
    const extent = union.boundingBox!.getSize(new Vector3()).length();
    const sealed = sealTriangles(union.getAttribute('position').array, null, extent * SEAL_TOLERANCE_SHARE);
    result = new BufferGeometry();
    result.setAttribute('position', new BufferAttribute(sealed.positions, 3));
    result.setIndex(new BufferAttribute(sealed.index, 1));
    result.computeVertexNormals();
    steps.push({ prepareMs, unionMs, sealMs: performance.now() - started, triangles: sealed.index.length / 3 });
  }
  return steps;
}
