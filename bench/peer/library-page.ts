// The library benchmark's peer: a plain page that makes the thumbnails of
// QM3D files as a plain three.js page would, one after another: fetch,
// JSON.parse, a mesh of the base vertices (or of the textured preview when the
// file has one), one 320 × 320 render on one renderer, a JPEG of it shown in a
// grid. Its own cache (IndexedDB, by path) stands for the program's thumbnail
// cache, so that both can be timed cold and warm. Reached through
// `window.libraryPage`.
import * as THREE from 'three';

const SIZE = 320;
const DATABASE = 'plainLibraryPeer';
const STORE = 'thumbs';

// Made at the first thumbnail of a page, as the program makes its renderer within the scan.
let made: THREE.WebGLRenderer | null = null;
function renderer(): THREE.WebGLRenderer {
  if (made) return made;
  made = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  made.setPixelRatio(1);
  made.setSize(SIZE, SIZE, false);
  made.outputColorSpace = THREE.SRGBColorSpace;
  made.setClearColor(0xd7d7d7, 1);
  return made;
}
const scene = new THREE.Scene();
scene.add(new THREE.HemisphereLight(0xffffff, 0x555555, 2.3));
const key = new THREE.DirectionalLight(0xffffff, 2.6);
key.position.set(4, 6, 5);
scene.add(key);
const camera = new THREE.PerspectiveCamera(32, 1, 0.01, 100);

function request<T>(r: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

function openCache(): Promise<IDBDatabase> {
  const open = indexedDB.open(DATABASE, 1);
  open.onupgradeneeded = () => open.result.createObjectStore(STORE);
  return request(open);
}

type Doc = Record<string, unknown>;
const numbers = (value: unknown): number[] => (Array.isArray(value) ? (value as number[]) : []);

async function texturesOf(doc: Doc): Promise<(THREE.Texture | null)[]> {
  const list = Array.isArray(doc['textures']) ? (doc['textures'] as { data_uri?: string }[]) : [];
  return Promise.all(list.map(async (texture) => {
    if (!texture.data_uri) return null;
    const loaded = await new THREE.TextureLoader().loadAsync(texture.data_uri);
    loaded.colorSpace = THREE.SRGBColorSpace;
    return loaded;
  }));
}

/** The file's mesh, turned from Z-up to Y-up and centred on the origin. */
async function meshOf(doc: Doc): Promise<{ mesh: THREE.Mesh; textures: (THREE.Texture | null)[] }> {
  const geometry = new THREE.BufferGeometry();
  const preview = numbers(doc['preview_vertices']);
  const textures = preview.length > 0 ? await texturesOf(doc) : [];
  let materials: THREE.Material[];
  if (preview.length > 0) {
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(preview, 3));
    geometry.setAttribute('uv', new THREE.Float32BufferAttribute(numbers(doc['preview_uvs']), 2));
    const list = Array.isArray(doc['materials']) ? (doc['materials'] as { base_color?: number[]; roughness?: number; metallic?: number; texture?: number }[]) : [];
    materials = list.map((m) => new THREE.MeshStandardMaterial({
      color: new THREE.Color(...((m.base_color ?? [0.8, 0.8, 0.8]).slice(0, 3) as [number, number, number])),
      roughness: m.roughness ?? 0.8,
      metalness: m.metallic ?? 0,
      map: m.texture === undefined ? null : textures[m.texture] ?? null,
    }));
    const indices = numbers(doc['preview_material_indices']);
    for (let start = 0; start < indices.length;) {
      let end = start + 1;
      while (end < indices.length && indices[end] === indices[start]) end++;
      geometry.addGroup(start, end - start, indices[start] ?? 0);
      start = end;
    }
  } else {
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(numbers(doc['vertices']), 3));
    geometry.setIndex(numbers(doc['indices']));
    materials = [new THREE.MeshStandardMaterial({ color: 0xcccccc, roughness: 0.8 })];
  }
  geometry.computeVertexNormals();
  geometry.rotateX(-Math.PI / 2);
  geometry.computeBoundingBox();
  geometry.translate(...(geometry.boundingBox!.getCenter(new THREE.Vector3()).negate().toArray()));
  return { mesh: new THREE.Mesh(geometry, materials.length > 0 ? materials : new THREE.MeshStandardMaterial()), textures };
}

async function jpegDataUrl(): Promise<string> {
  const blob = await new Promise<Blob | null>((resolve) => renderer().domElement.toBlob(resolve, 'image/jpeg', 0.88));
  if (!blob) throw new Error('the canvas gave no JPEG');
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

async function thumbnail(path: string): Promise<string> {
  const response = await fetch(`/files/${path.split('/').map(encodeURIComponent).join('/')}`);
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  const { mesh, textures } = await meshOf(JSON.parse(await response.text()) as Doc);
  const size = new THREE.Box3().setFromObject(mesh).getSize(new THREE.Vector3());
  const g = Math.max(size.x, size.y, size.z, 0.01);
  camera.position.set(1.6 * g, 0.9 * g, 2.1 * g);
  camera.far = 50 * g;
  camera.updateProjectionMatrix();
  camera.lookAt(0, 0, 0);
  scene.add(mesh);
  renderer().render(scene, camera);
  scene.remove(mesh);
  const url = await jpegDataUrl();
  mesh.geometry.dispose();
  textures.forEach((texture) => texture?.dispose());
  return url;
}

const libraryPage = {
  async clearCache(): Promise<void> {
    await request(indexedDB.deleteDatabase(DATABASE));
  },
  /**
   * Shows the thumbnails of the files (paths below /files/), from the cache
   * where it has them; milliseconds from the start to each picture shown, and
   * to the last.
   */
  async show(paths: string[]): Promise<{ total: number; thumbs: number[]; cached: number }> {
    const started = performance.now();
    const grid = document.getElementById('grid')!;
    grid.replaceChildren();
    const cache = await openCache();
    const thumbs: number[] = [];
    let cached = 0;
    for (const path of paths) {
      const kept = await request(cache.transaction(STORE, 'readonly').objectStore(STORE).get(path)) as string | undefined;
      const url = kept ?? (await thumbnail(path));
      if (kept) cached++;
      else await request(cache.transaction(STORE, 'readwrite').objectStore(STORE).put(url, path));
      const img = document.createElement('img');
      img.src = url;
      grid.appendChild(img);
      thumbs.push(performance.now() - started);
    }
    cache.close();
    return { total: performance.now() - started, thumbs, cached };
  },
};

(window as unknown as Record<string, unknown>)['libraryPage'] = libraryPage;
