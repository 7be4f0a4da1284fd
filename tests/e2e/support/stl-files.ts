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
  report: string;
}

/** What admesh reads of a file: its facets, its parts and the facets with open edges. */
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
    report,
  };
}
