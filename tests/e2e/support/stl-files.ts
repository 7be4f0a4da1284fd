// Independent checks of exported STL files: three's STLLoader and admesh.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import * as THREE from 'three';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';

export interface StlFacts {
  bytes: number;
  triangles: number;
  allFinite: boolean;
  box: THREE.Box3;
}

export function readStl(path: string): StlFacts {
  const data = readFileSync(path);
  const buffer = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
  const geometry = new STLLoader().parse(buffer);
  const position = geometry.getAttribute('position');
  let allFinite = true;
  for (let i = 0; i < position.array.length; i++) if (!Number.isFinite(position.array[i])) allFinite = false;
  geometry.computeBoundingBox();
  return { bytes: data.length, triangles: position.count / 3, allFinite, box: geometry.boundingBox! };
}

/** Facet count as admesh reads the file; admesh exits non-zero on a file it cannot read. */
export function admeshFacets(path: string): number {
  const report = execFileSync('admesh', [path], { encoding: 'utf8' });
  const match = /Number of facets\s*:\s*(\d+)/.exec(report);
  if (!match) throw new Error(`admesh gave no facet count:\n${report}`);
  return Number(match[1]);
}
