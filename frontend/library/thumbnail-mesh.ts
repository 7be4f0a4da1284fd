// The mesh of a library thumbnail, built from a QM3D document exactly as the
// file stores it (rest pose): the textured preview when the document has one,
// otherwise the base mesh. No bones, weights, metadata, format or version are read.
import { Box3, BufferAttribute, BufferGeometry, Color, DoubleSide, Mesh, MeshStandardMaterial, Vector3, type Texture } from 'three';
import { previewDrawGroups, readQM3DMaterial } from '../rig/qm3d-preview';
import { readArray, readDataUri, readFloat32Range, readNumber, readObject, readUintRange } from '../rig/qm3d-values';
import { SLICE_ENTRIES, runToEnd, type SlicedWork } from './work-slices';

const BASE_MESH_COLOR = 0xb8b8b8;
const BASE_MESH_ROUGHNESS = 0.62;

/** The document's fields as the renderer reads them; a value that is not an object has none of them. */
function documentFields(document: unknown): Record<string, unknown> {
  if (document === null || document === undefined) {
    throw new TypeError('The QM3D document is null; it has no mesh to draw.');
  }
  return readObject(document) ?? {};
}

/**
 * Whether the textured preview is drawn: at least 9 position entries and
 * exactly three per source vertex. Unlike the scene's preview test, a source
 * count that is not a multiple of three is admitted.
 */
export function usesThumbnailPreview(document: unknown): boolean {
  const fields = documentFields(document);
  const positions = readArray(fields['preview_vertices']).length;
  return positions >= 9 && readArray(fields['preview_source_vertices']).length * 3 === positions;
}

/**
 * The `data_uri` of every texture entry, in order; undefined when the entry has
 * none, or names an address that is no data URI (nothing is fetched for it).
 */
export function thumbnailTextureSources(document: unknown): unknown[] {
  return readArray(documentFields(document)['textures']).map((entry) => readDataUri(readObject(entry)?.['data_uri']) ?? undefined);
}

/** One `QM3DMaterial` (any value) as a new material, with `texture` as its colour map. */
export function makeThumbnailMaterial(entry: unknown, texture: Texture | null): MeshStandardMaterial {
  const values = readQM3DMaterial(entry, []);
  const material = new MeshStandardMaterial({
    roughness: values.roughness,
    metalness: values.metalness,
    opacity: values.opacity,
    transparent: values.transparent,
    side: DoubleSide,
    map: texture,
  });
  // base_color components are linear values of the working colour space.
  material.color.setRGB(values.color[0], values.color[1], values.color[2]);
  return material;
}

/** The loaded texture that a material entry names by `texture`, or null. */
export function thumbnailTextureOf(entry: unknown, textures: readonly (Texture | null)[]): Texture | null {
  const index = readNumber(readObject(entry)?.['texture'] ?? -1);
  if (!Number.isInteger(index) || index < 0 || index >= textures.length) return null;
  return textures[index] ?? null;
}

/** A numeric list converted by `convert` in pieces of SLICE_ENTRIES, pausing after each. */
function* convertInSlices<A extends Float32Array | Uint32Array | Uint16Array>(
  value: unknown,
  out: (length: number) => A,
  convert: (source: readonly unknown[], into: A, start: number, end: number) => void,
): SlicedWork<A> {
  const source = readArray(value);
  const list = out(source.length);
  for (let start = 0; start < source.length; start += SLICE_ENTRIES) {
    convert(source, list, start, Math.min(source.length, start + SLICE_ENTRIES));
    yield;
  }
  return list;
}

const float32List = (value: unknown): SlicedWork<Float32Array> =>
  convertInSlices(value, (n) => new Float32Array(n), readFloat32Range);

/**
 * The geometry's normals exactly as `computeVertexNormals` makes them (the
 * same operations in the same order, so the same float32 values), a piece of
 * triangles at a time.
 */
export function* computeNormalsInSlices(geometry: BufferGeometry): SlicedWork<void> {
  const positions = geometry.getAttribute('position') as BufferAttribute;
  const normals = new BufferAttribute(new Float32Array(positions.count * 3), 3);
  geometry.setAttribute('normal', normals);
  const pA = new Vector3(), pB = new Vector3(), pC = new Vector3();
  const nA = new Vector3(), nB = new Vector3(), nC = new Vector3();
  const cb = new Vector3(), ab = new Vector3();
  const index = geometry.index;
  const corners = index ? index.count : positions.count;
  const piece = SLICE_ENTRIES - (SLICE_ENTRIES % 3);
  for (let first = 0; first < corners; first += piece) {
    const last = Math.min(corners, first + piece);
    for (let i = first; i < last; i += 3) {
      const vA = index ? index.getX(i) : i;
      const vB = index ? index.getX(i + 1) : i + 1;
      const vC = index ? index.getX(i + 2) : i + 2;
      pA.fromBufferAttribute(positions, vA);
      pB.fromBufferAttribute(positions, vB);
      pC.fromBufferAttribute(positions, vC);
      cb.subVectors(pC, pB);
      ab.subVectors(pA, pB);
      cb.cross(ab);
      if (index) {
        nA.fromBufferAttribute(normals, vA).add(cb);
        nB.fromBufferAttribute(normals, vB).add(cb);
        nC.fromBufferAttribute(normals, vC).add(cb);
        normals.setXYZ(vA, nA.x, nA.y, nA.z);
        normals.setXYZ(vB, nB.x, nB.y, nB.z);
        normals.setXYZ(vC, nC.x, nC.y, nC.z);
      } else {
        normals.setXYZ(vA, cb.x, cb.y, cb.z);
        normals.setXYZ(vB, cb.x, cb.y, cb.z);
        normals.setXYZ(vC, cb.x, cb.y, cb.z);
      }
    }
    yield;
  }
  const normal = new Vector3();
  for (let first = 0; first < normals.count; first += SLICE_ENTRIES) {
    const last = Math.min(normals.count, first + SLICE_ENTRIES);
    for (let i = first; i < last; i++) {
      normal.fromBufferAttribute(normals, i).normalize();
      normals.setXYZ(i, normal.x, normal.y, normal.z);
    }
    yield;
  }
}

function* previewMeshWork(fields: Record<string, unknown>, textures: readonly (Texture | null)[]): SlicedWork<Mesh> {
  const vertexCount = readArray(fields['preview_source_vertices']).length;
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(yield* float32List(fields['preview_vertices']), 3));
  const uvs = readArray(fields['preview_uvs']);
  if (uvs.length === vertexCount * 2) geometry.setAttribute('uv', new BufferAttribute(yield* float32List(uvs), 2));
  yield* computeNormalsInSlices(geometry);

  const entries = readArray(fields['materials']);
  const used = entries.length > 0 ? entries : [{}];
  const materials = used.map((entry) => makeThumbnailMaterial(entry, thumbnailTextureOf(entry, textures)));
  for (const group of previewDrawGroups(fields['preview_material_indices'], vertexCount, materials.length)) {
    geometry.addGroup(group.start, group.count, group.materialIndex);
  }
  return new Mesh(geometry, materials);
}

function* baseMeshWork(fields: Record<string, unknown>): SlicedWork<Mesh> {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(yield* float32List(fields['vertices']), 3));
  const indices = readArray(fields['indices']);
  if (indices.length > 0) {
    const wide = yield* convertInSlices(indices, (n) => new Uint32Array(n), readUintRange);
    const needs32Bits = wide.some((value) => value >= 65535);
    const index = needs32Bits ? wide : yield* convertInSlices(indices, (n) => new Uint16Array(n), readUintRange);
    geometry.setIndex(new BufferAttribute(index, 1));
  }
  yield* computeNormalsInSlices(geometry);
  const material = new MeshStandardMaterial({
    color: new Color(BASE_MESH_COLOR),
    roughness: BASE_MESH_ROUGHNESS,
    metalness: 0,
    side: DoubleSide,
  });
  return new Mesh(geometry, material);
}

/**
 * The thumbnail mesh, turned from the file's Z-up into the scene's Y-up (−90°
 * about X), as work that pauses between pieces of its long lists. `textures`
 * holds one loaded texture or null per `textures` entry; only the preview
 * path uses it.
 */
export function* thumbnailMeshWork(document: unknown, textures: readonly (Texture | null)[] = []): SlicedWork<Mesh> {
  const fields = documentFields(document);
  const mesh = usesThumbnailPreview(fields) ? yield* previewMeshWork(fields, textures) : yield* baseMeshWork(fields);
  mesh.rotation.x = -Math.PI / 2;
  mesh.updateMatrixWorld(true);
  return mesh;
}

/** The thumbnail mesh built at once (see thumbnailMeshWork). */
export function buildThumbnailMesh(document: unknown, textures: readonly (Texture | null)[] = []): Mesh {
  return runToEnd(thumbnailMeshWork(document, textures));
}

/**
 * Moves the mesh so that the centre of its world-space box (over every stored
 * position) lies on the origin, and returns the box's extent. A mesh without
 * positions keeps its place and measures 0 in every direction.
 */
export function centreThumbnailMesh(mesh: Mesh): [number, number, number] {
  mesh.updateMatrixWorld(true);
  const box = new Box3().setFromObject(mesh);
  if (box.isEmpty()) return [0, 0, 0];
  const centre = box.getCenter(new Vector3());
  const size = box.getSize(new Vector3());
  mesh.position.sub(centre);
  mesh.updateMatrixWorld(true);
  return [size.x, size.y, size.z];
}
