// Independent checks of exported STL files: three's STLLoader and admesh.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import * as THREE from 'three';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { seededRandom } from '../../../tools/fixtures/seeded-random';

export interface StlFacts {
  bytes: number;
  triangles: number;
  allFinite: boolean;
  box: THREE.Box3;
}

export function readStl(path: string): StlFacts & { positions: Float32Array } {
  return readStlBytes(readFileSync(path));
}

/** The facts of an STL file's bytes, read with three's STLLoader. */
export function readStlBytes(data: Uint8Array): StlFacts & { positions: Float32Array } {
  const buffer = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength) as ArrayBuffer;
  const geometry = new STLLoader().parse(buffer);
  const position = geometry.getAttribute('position');
  let allFinite = true;
  for (let i = 0; i < position.array.length; i++) if (!Number.isFinite(position.array[i])) allFinite = false;
  geometry.computeBoundingBox();
  return {
    bytes: data.length,
    triangles: position.count / 3,
    allFinite,
    box: geometry.boundingBox!,
    positions: position.array as Float32Array,
  };
}

/**
 * The volume that an STL's triangles enclose as they are wound (the sum of the
 * signed tetrahedra from the origin): positive for a closed shell that faces
 * outward, negative for one that faces inward.
 */
export function signedVolume(positions: Float32Array): number {
  let volume = 0;
  for (let t = 0; t + 8 < positions.length; t += 9) {
    const ax = positions[t]!, ay = positions[t + 1]!, az = positions[t + 2]!;
    const bx = positions[t + 3]!, by = positions[t + 4]!, bz = positions[t + 5]!;
    const cx = positions[t + 6]!, cy = positions[t + 7]!, cz = positions[t + 8]!;
    volume += ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
  }
  return volume / 6;
}

/** Facet count as admesh reads the file; admesh exits non-zero on a file it cannot read. */
export function admeshFacets(path: string): number {
  const report = execFileSync('admesh', [path], { encoding: 'utf8' });
  const match = /Number of facets\s*:\s*(\d+)/.exec(report);
  if (!match) throw new Error(`admesh gave no facet count:\n${report}`);
  return Number(match[1]);
}

export interface AdmeshVerdict {
  facets: number;
  /** Parts (shells) after admesh's checks. */
  parts: number;
  /** Facets with an edge that no other facet shares, as read (before admesh repairs anything). */
  disconnectedFacets: number;
  /** What admesh had to repair: facets added to fill holes, facets and edges it turned round. */
  facetsAdded: number;
  facetsReversed: number;
  backwardsEdges: number;
  volume: number;
  report: string;
}

/** What admesh reads of a file: its facets, its parts, the facets with open edges and its repairs. */
export function admeshVerdict(path: string): AdmeshVerdict {
  const report = execFileSync('admesh', [path], { encoding: 'utf8' });
  const number = (pattern: RegExp) => {
    const match = pattern.exec(report);
    if (!match) throw new Error(`admesh gave no ${pattern}:\n${report}`);
    return Number(match[1]);
  };
  return {
    facets: number(/Number of facets\s*:\s*(\d+)/),
    parts: number(/Number of parts\s*:\s*(\d+)/),
    disconnectedFacets: number(/Total disconnected facets\s*:\s*(\d+)/),
    facetsAdded: number(/Facets added\s*:\s*(\d+)/),
    facetsReversed: number(/Facets reversed\s*:\s*(\d+)/),
    backwardsEdges: number(/Backwards edges\s*:\s*(\d+)/),
    volume: number(/Volume\s*:\s*(-?[\d.]+)/),
    report,
  };
}

/**
 * The generalized winding number of a triangle soup at a point: about 1 inside
 * one closed, outward-facing shell, 0 outside; overlapping shells add up.
 */
function windingNumber(triangles: Float32Array, x: number, y: number, z: number): number {
  let solidAngle = 0;
  for (let t = 0; t < triangles.length; t += 9) {
    const ax = triangles[t]! - x, ay = triangles[t + 1]! - y, az = triangles[t + 2]! - z;
    const bx = triangles[t + 3]! - x, by = triangles[t + 4]! - y, bz = triangles[t + 5]! - z;
    const cx = triangles[t + 6]! - x, cy = triangles[t + 7]! - y, cz = triangles[t + 8]! - z;
    const la = Math.hypot(ax, ay, az), lb = Math.hypot(bx, by, bz), lc = Math.hypot(cx, cy, cz);
    const det = ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
    const div = la * lb * lc + (ax * bx + ay * by + az * bz) * lc + (ax * cx + ay * cy + az * cz) * lb + (bx * cx + by * cy + bz * cz) * la;
    solidAngle += 2 * Math.atan2(det, div);
  }
  return solidAngle / (4 * Math.PI);
}

/**
 * Random points in the sources' box (grown by a tenth on each side), each judged
 * inside or outside the solid and inside or outside any of the sources (closed
 * shells that may overlap): the share of points where the two disagree, and the
 * share inside the sources.
 */
export function insideOutsideAgreement(
  solid: StlFacts & { positions: Float32Array },
  sources: StlFacts & { positions: Float32Array },
  samples = 4000,
): { disagreeing: number; inside: number } {
  const random = seededRandom(7);
  const size = sources.box.getSize(new THREE.Vector3());
  const min = sources.box.min.clone().addScaledVector(size, -0.1);
  let disagreeing = 0;
  let inside = 0;
  for (let i = 0; i < samples; i++) {
    const [x, y, z] = [0, 1, 2].map((axis) => min.getComponent(axis) + 1.2 * size.getComponent(axis) * random());
    const inSources = windingNumber(sources.positions, x!, y!, z!) > 0.5;
    const inSolid = windingNumber(solid.positions, x!, y!, z!) > 0.5;
    if (inSources) inside++;
    if (inSources !== inSolid) disagreeing++;
  }
  return { disagreeing: disagreeing / samples, inside: inside / samples };
}
