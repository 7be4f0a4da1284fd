// Test support for the unit suites: reading fixture and real model files,
// loading them with three's loaders in Node, and the few browser globals that
// GLTFLoader and FBXLoader touch there.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Texture, type Group, type SkinnedMesh } from 'three';
import { FBXLoader } from 'three/examples/jsm/loaders/FBXLoader.js';
import { GLTFLoader, type GLTF } from 'three/examples/jsm/loaders/GLTFLoader.js';

const repositoryRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

/** tests/fixtures/ of this repository. */
export const FIXTURES_FOLDER = join(repositoryRoot, 'tests', 'fixtures');
/** Real rigged models made by others, kept in tests/fixtures/models/. */
export const REAL_MODELS_FOLDER = join(FIXTURES_FOLDER, 'models');

export function readArrayBuffer(path: string): ArrayBuffer {
  const bytes = readFileSync(path);
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
}

export function readFixtureText(name: string): string {
  return readFileSync(join(FIXTURES_FOLDER, name), 'utf8');
}

/** An image element that "loads" any address on the next task without decoding it. */
class StubImage extends EventTarget {
  width = 1;
  height = 1;
  private address = '';
  get src(): string {
    return this.address;
  }
  set src(value: string) {
    this.address = value;
    setTimeout(() => this.dispatchEvent(new Event('load')), 0);
  }
}

class StubProgressEvent extends Event {
  readonly lengthComputable: boolean;
  readonly loaded: number;
  readonly total: number;
  constructor(type: string, init: { lengthComputable?: boolean; loaded?: number; total?: number } = {}) {
    super(type);
    this.lengthComputable = init.lengthComputable ?? false;
    this.loaded = init.loaded ?? 0;
    this.total = init.total ?? 0;
  }
}

/**
 * Installs, where missing: `self` (GLTFLoader's URL look-up), `ProgressEvent`
 * (FileLoader on data URIs), `document.createElementNS('img')` (ImageLoader)
 * and `window.URL` (FBXLoader's embedded textures).
 */
export function installLoaderStubs(): void {
  const global = globalThis as Record<string, unknown>;
  global['self'] ??= globalThis;
  global['ProgressEvent'] ??= StubProgressEvent;
  global['document'] ??= {
    createElementNS: (_namespace: string, name: string) => {
      if (name === 'img') return new StubImage();
      throw new Error(`No ${name} element in Node.`);
    },
  };
  global['window'] ??= { URL, innerWidth: 1, innerHeight: 1 };
}

/** Parses GLB bytes or GLTF text with GLTFLoader, no resource path. */
export function parseGltf(data: ArrayBuffer | string): Promise<GLTF> {
  return new Promise((resolve, reject) => new GLTFLoader().parse(data, '', resolve, reject));
}

/** Parses FBX bytes with FBXLoader, no resource path. */
export function parseFbx(data: ArrayBuffer): Group {
  return new FBXLoader().parse(data, '');
}

/**
 * Parses a GLB or GLTF file from the real models. Node cannot decode images, so
 * every texture is answered with an empty Texture before the loader tries to.
 */
export async function loadGltfModel(fileName: string): Promise<GLTF> {
  const data = readArrayBuffer(join(REAL_MODELS_FOLDER, 'gltf', fileName));
  const loader = new GLTFLoader();
  loader.register(() => ({ name: 'test_empty_textures', loadTexture: () => Promise.resolve(new Texture()) }));
  return loader.parseAsync(data, '');
}

export function skinnedMeshesOf(gltf: GLTF): SkinnedMesh[] {
  const meshes: SkinnedMesh[] = [];
  gltf.scene.traverse((object) => {
    if ((object as SkinnedMesh).isSkinnedMesh) meshes.push(object as SkinnedMesh);
  });
  return meshes;
}
