// The QM3D native rig file: its document types, the format check, and the
// reading of a checked document into plain typed lists with every default,
// clamp and lenient rule of the format applied. Nothing here makes three.js
// objects; the native rig builder does.
import {
  hasQM3DPreview,
  previewDrawGroups,
  readQM3DMaterials,
  readQM3DTextureSlots,
  type QM3DDrawGroup,
  type QM3DMaterialSpec,
} from './qm3d-preview';
import {
  readArray,
  readFloat32List,
  readNumber,
  readObject,
  readText,
  readUint16List,
  readUint32List,
} from './qm3d-values';

const QM3D_FORMAT = 'Quillmoor3DNativeRig';
export const QM3D_FORMAT_ERROR = 'Unsupported QM3D native rig format.';
const QM3D_VERSIONS: readonly number[] = [1, 2, 3];

/** One bone entry as the file writes it. */
interface QM3DBone {
  name?: string;
  /** Index of the parent entry; negative or naming no entry: top-level. */
  parent?: number;
  /** Global rest transform, 16 numbers in column-major order. */
  rest_matrix: number[];
}

/** One embedded image. */
interface QM3DTexture {
  data_uri?: string;
}

/** One material of the textured preview. */
interface QM3DMaterial {
  /** [r, g, b, a]: linear colour and opacity; missing or null components default. */
  base_color?: (number | null)[];
  roughness?: number;
  metallic?: number;
  /** Index into `textures`; -1 or missing: none. */
  texture?: number;
}

/**
 * A parsed QM3D file. Numbers may be written as JSON strings; every field but
 * `format` and `version` may be missing.
 */
export interface QM3DDocument {
  format: string;
  version: number | string;
  name?: string;
  mesh_name?: string;
  /** The model metadata (smart poses), kept whole on the model root. */
  quillmoor3d?: Record<string, unknown>;
  bones?: QM3DBone[];
  vertices?: number[];
  indices?: number[];
  weight_starts?: number[];
  weight_bones?: number[];
  weight_values?: number[];
  preserve_volume?: unknown;
  preview_vertices?: number[];
  preview_uvs?: number[];
  preview_source_vertices?: number[];
  preview_material_indices?: number[];
  textures?: QM3DTexture[];
  materials?: QM3DMaterial[];
}

/** A bone as read: parent -1 for a top-level bone. */
interface QM3DBoneData {
  name: string;
  parent: number;
  /** 16 numbers, column-major. */
  restMatrix: number[];
}

export interface QM3DPreviewData {
  /** x, y, z per preview vertex. */
  positions: Float32Array;
  /** u, v per preview vertex, or null when the file gives no exact list. */
  uvs: Float32Array | null;
  /** Per preview vertex, the base vertex whose position it follows. */
  sourceVertices: Uint32Array;
  groups: QM3DDrawGroup[];
  /** Per entry of `textures`, its data URI or null. */
  textures: (string | null)[];
  /** At least one material. */
  materials: QM3DMaterialSpec[];
}

/** Everything the native rig is built from. */
export interface QM3DRigData {
  /** The document's `name`, or null when it has none. */
  name: string | null;
  meshName: string | null;
  metadata: Record<string, unknown> | null;
  bones: QM3DBoneData[];
  vertexCount: number;
  /** x, y, z per vertex (3 × vertexCount). */
  positions: Float32Array;
  /** Whole triangles only, every entry below vertexCount. */
  indices: Uint32Array;
  starts: Uint32Array;
  weightBones: Uint16Array;
  weightValues: Float32Array;
  preserveVolume: boolean;
  preview: QM3DPreviewData | null;
  /** Entries of `textures` (0 when not a list), for the texture package line. */
  textureEntryCount: number;
  /** Entries of `materials` as the file gives them (0 when missing). */
  materialEntryCount: number;
}

/** Whether a parsed value passes the format check. */
function isQM3DDocument(value: unknown): value is QM3DDocument {
  const document = readObject(value);
  return (
    document !== null &&
    document['format'] === QM3D_FORMAT &&
    QM3D_VERSIONS.includes(readNumber(document['version']))
  );
}

/** The value as a `QM3DDocument`; throws "Unsupported QM3D native rig format." otherwise. */
export function checkQM3DDocument(value: unknown): QM3DDocument {
  if (!isQM3DDocument(value)) throw new Error(QM3D_FORMAT_ERROR);
  return value;
}

/** Parses a QM3D file's text (JSON errors pass through) and checks the format. */
export function parseQM3DText(text: string): QM3DDocument {
  return checkQM3DDocument(JSON.parse(text));
}

/** Empty-ish values (null, false, 0, "") count as a missing list. */
function isMissing(value: unknown): boolean {
  return value === undefined || value === null || value === false || value === 0 || value === '';
}

function readRequiredList(document: QM3DDocument, key: 'weight_starts' | 'weight_bones' | 'weight_values'): unknown {
  const value: unknown = document[key];
  if (!isMissing(value) && !Array.isArray(value)) {
    throw new Error(`QM3D ${key} is not a list.`);
  }
  return value;
}

function determinant(m: readonly number[]): number {
  const [a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33] = m as [
    number, number, number, number, number, number, number, number,
    number, number, number, number, number, number, number, number,
  ];
  const b00 = a00 * a11 - a01 * a10;
  const b01 = a00 * a12 - a02 * a10;
  const b02 = a00 * a13 - a03 * a10;
  const b03 = a01 * a12 - a02 * a11;
  const b04 = a01 * a13 - a03 * a11;
  const b05 = a02 * a13 - a03 * a12;
  const b06 = a20 * a31 - a21 * a30;
  const b07 = a20 * a32 - a22 * a30;
  const b08 = a20 * a33 - a23 * a30;
  const b09 = a21 * a32 - a22 * a31;
  const b10 = a21 * a33 - a23 * a31;
  const b11 = a22 * a33 - a23 * a32;
  return b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
}

/**
 * A bone's rest matrix: its first 16 entries read as numbers. A matrix with
 * fewer numbers, with an entry that is no finite number, or that cannot be
 * inverted has no transform to pose from, and the file is refused.
 */
function readRestMatrix(value: unknown, index: number): number[] {
  if (!Array.isArray(value)) throw new Error(`QM3D bone ${index} has no rest_matrix list.`);
  if (value.length < 16) throw new Error(`QM3D bone ${index} has a rest_matrix of fewer than 16 numbers.`);
  const matrix = value.slice(0, 16).map(readNumber);
  if (!matrix.every(Number.isFinite)) throw new Error(`QM3D bone ${index} has a rest_matrix entry that is not a number.`);
  const det = determinant(matrix);
  if (!Number.isFinite(det) || det === 0) throw new Error(`QM3D bone ${index} has a rest_matrix that cannot be inverted.`);
  return matrix;
}

/**
 * Parent indices with every link that would make a bone its own ancestor
 * removed. Bones are linked in array order, so the link that closes a loop is
 * the one of the loop's last bone in the array; that bone becomes top-level.
 */
function breakParentLoops(parents: number[]): number[] {
  const state = new Uint8Array(parents.length); // 0 new, 1 on the current path, 2 done
  for (let first = 0; first < parents.length; first++) {
    const path: number[] = [];
    let k = first;
    while (k >= 0 && state[k] === 0) {
      state[k] = 1;
      path.push(k);
      k = parents[k]!;
    }
    if (k >= 0 && state[k] === 1) {
      const loop = path.slice(path.indexOf(k));
      parents[loop.reduce((a, b) => Math.max(a, b))] = -1;
    }
    for (const visited of path) state[visited] = 2;
  }
  return parents;
}

function readBones(value: unknown): QM3DBoneData[] {
  const entries = readArray(value);
  const bones = entries.map((entry, index): QM3DBoneData => {
    const bone = readObject(entry);
    if (bone === null) throw new Error(`QM3D bone ${index} is not an object.`);
    return { name: readText(bone['name']) ?? 'Bone', parent: -1, restMatrix: readRestMatrix(bone['rest_matrix'], index) };
  });
  const parents = entries.map((entry) => {
    const p = readNumber((entry as Record<string, unknown>)['parent']);
    return Number.isInteger(p) && p >= 0 && p < entries.length ? p : -1;
  });
  breakParentLoops(parents).forEach((parent, index) => (bones[index]!.parent = parent));
  return bones;
}

/**
 * Whole triangles whose three corners are vertices of the mesh, compacted in
 * place in the list read from the file (which nothing else holds); the list
 * itself when every triangle is whole and in range.
 */
function readTriangles(value: unknown, vertexCount: number): Uint32Array {
  const list = readUint32List(value);
  let written = 0;
  for (let t = 0; t + 2 < list.length; t += 3) {
    const a = list[t]!, b = list[t + 1]!, c = list[t + 2]!;
    if (a < vertexCount && b < vertexCount && c < vertexCount) {
      list[written++] = a;
      list[written++] = b;
      list[written++] = c;
    }
  }
  return written === list.length ? list : list.slice(0, written);
}

/**
 * The number of influences that skinning visits once per call. In a file
 * whose `weight_starts` never decreases this is at most the number of
 * influences; a larger total means that the vertices' ranges overlap, which
 * would let a small file cost vertices × influences per skinning.
 */
function visitedInfluenceCount(starts: Uint32Array, vertexCount: number, influenceCount: number): number {
  let total = 0;
  const last = Math.min(vertexCount, starts.length - 1);
  for (let k = 0; k < last; k++) {
    const end = Math.min(starts[k + 1]!, influenceCount);
    if (end > starts[k]!) total += end - starts[k]!;
  }
  return total;
}

function readPreview(document: QM3DDocument): QM3DPreviewData | null {
  if (!hasQM3DPreview(document.preview_vertices, document.preview_source_vertices)) return null;
  const sourceVertices = readUint32List(document.preview_source_vertices);
  const count = sourceVertices.length;
  const uvList = readArray(document.preview_uvs);
  const textures = readQM3DTextureSlots(document.textures);
  const materials = readQM3DMaterials(document.materials, textures);
  return {
    positions: readFloat32List(document.preview_vertices),
    uvs: uvList.length === count * 2 ? readFloat32List(uvList) : null,
    sourceVertices,
    groups: previewDrawGroups(document.preview_material_indices, count, materials.length),
    textures,
    materials,
  };
}

/**
 * Reads a checked document. Throws when a bone entry is not an object or has
 * no usable rest matrix, when a weight list is something other than a list,
 * and when the influence ranges of the vertices overlap; everything else is
 * read leniently (see the helpers above).
 */
export function readQM3DRig(document: QM3DDocument): QM3DRigData {
  const startsValue = readRequiredList(document, 'weight_starts');
  const bonesValue = readRequiredList(document, 'weight_bones');
  const valuesValue = readRequiredList(document, 'weight_values');
  const bones = readBones(document.bones);

  const vertexList = readArray(document.vertices);
  const vertexCount = Math.floor(vertexList.length / 3);
  const positions = readFloat32List(vertexList, vertexCount * 3);

  const starts = readUint32List(startsValue);
  const weightBones = readUint16List(bonesValue);
  const weightValues = readFloat32List(valuesValue);
  const influenceCount = Math.min(weightBones.length, weightValues.length);
  if (visitedInfluenceCount(starts, vertexCount, influenceCount) > influenceCount) {
    throw new Error('QM3D weight_starts gives vertices overlapping influence ranges.');
  }

  const materials = document.materials;
  return {
    name: readText(document.name),
    meshName: readText(document.mesh_name),
    metadata: readObject(document.quillmoor3d),
    bones,
    vertexCount,
    positions,
    indices: readTriangles(document.indices, vertexCount),
    starts,
    weightBones,
    weightValues,
    preserveVolume: Boolean(document.preserve_volume),
    preview: readPreview(document),
    textureEntryCount: readArray(document.textures).length,
    materialEntryCount: readArray(materials).length,
  };
}
