// The mesh of a library thumbnail, built from a QM3D document exactly as the
// file stores it (rest pose): the textured preview when the document has one,
// otherwise the base mesh. No bones, weights, metadata, format or version are read.
import { Box3, BufferAttribute, BufferGeometry, Color, DoubleSide, Mesh, MeshStandardMaterial, Vector3, type Texture } from 'three';
import { previewDrawGroups, readQM3DMaterial } from '../rig/qm3d-preview';
import { readArray, readDataUri, readFloat32List, readNumber, readObject, readUint16List, readUint32List } from '../rig/qm3d-values';

export const BASE_MESH_COLOR = 0xb8b8b8;
export const BASE_MESH_ROUGHNESS = 0.62;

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
  const spec = readQM3DMaterial(entry, []);
  const material = new MeshStandardMaterial({
    roughness: spec.roughness,
    metalness: spec.metalness,
    opacity: spec.opacity,
    transparent: spec.transparent,
    side: DoubleSide,
    map: texture,
  });
  // base_color components are linear values of the working colour space.
  material.color.setRGB(spec.color[0], spec.color[1], spec.color[2]);
  return material;
}

/** The loaded texture that a material entry names by `texture`, or null. */
export function thumbnailTextureOf(entry: unknown, textures: readonly (Texture | null)[]): Texture | null {
  const index = readNumber(readObject(entry)?.['texture'] ?? -1);
  if (!Number.isInteger(index) || index < 0 || index >= textures.length) return null;
  return textures[index] ?? null;
}

function buildPreviewMesh(fields: Record<string, unknown>, textures: readonly (Texture | null)[]): Mesh {
  const vertexCount = readArray(fields['preview_source_vertices']).length;
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(readFloat32List(fields['preview_vertices']), 3));
  const uvs = readArray(fields['preview_uvs']);
  if (uvs.length === vertexCount * 2) geometry.setAttribute('uv', new BufferAttribute(readFloat32List(uvs), 2));
  geometry.computeVertexNormals();

  const entries = readArray(fields['materials']);
  const used = entries.length > 0 ? entries : [{}];
  const materials = used.map((entry) => makeThumbnailMaterial(entry, thumbnailTextureOf(entry, textures)));
  for (const group of previewDrawGroups(fields['preview_material_indices'], vertexCount, materials.length)) {
    geometry.addGroup(group.start, group.count, group.materialIndex);
  }
  return new Mesh(geometry, materials);
}

function buildBaseMesh(fields: Record<string, unknown>): Mesh {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(readFloat32List(fields['vertices']), 3));
  const indices = readArray(fields['indices']);
  if (indices.length > 0) {
    const wide = readUint32List(indices);
    const needs32Bits = wide.some((value) => value >= 65535);
    geometry.setIndex(needs32Bits ? new BufferAttribute(wide, 1) : new BufferAttribute(readUint16List(indices), 1));
  }
  geometry.computeVertexNormals();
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
 * about X). `textures` holds one loaded texture or null per `textures` entry;
 * only the preview path uses it.
 */
export function buildThumbnailMesh(document: unknown, textures: readonly (Texture | null)[] = []): Mesh {
  const fields = documentFields(document);
  const mesh = usesThumbnailPreview(fields) ? buildPreviewMesh(fields, textures) : buildBaseMesh(fields);
  mesh.rotation.x = -Math.PI / 2;
  mesh.updateMatrixWorld(true);
  return mesh;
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
