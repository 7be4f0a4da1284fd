// The textured preview of a QM3D document: whether it is present, its
// materials, texture slots and draw groups. Pure reading; the three.js objects
// are made by the native rig builder.
import { readArray, readClamped, readDataUri, readNumber, readObject } from './qm3d-values';

const DEFAULT_QM3D_COLOR = 0.72;
const DEFAULT_QM3D_ROUGHNESS = 0.62;
const DEFAULT_QM3D_METALLIC = 0;
/** Materials whose alpha is below this are drawn transparent. */
const QM3D_OPAQUE_ALPHA = 0.999;

/** One `QM3DMaterial` with every default, clamp and texture check applied. */
export interface QM3DMaterialSpec {
  /** Linear r, g, b, used as they are (not clamped). */
  color: [number, number, number];
  /** Alpha clamped to 0..1. */
  opacity: number;
  /** Alpha, before clamping, below 0.999. */
  transparent: boolean;
  roughness: number;
  metalness: number;
  /** Index of a texture slot that holds an image, or -1 for none. */
  texture: number;
}

/** A run of preview vertices drawn with one material. */
export interface QM3DDrawGroup {
  start: number;
  count: number;
  materialIndex: number;
}

/**
 * Whether the document's preview lists describe a textured preview: at least
 * one triangle of positions and exactly one source vertex per preview vertex.
 * A preview vertex count that is not a multiple of 3 (an incomplete last
 * triangle) counts as no preview as well.
 */
export function hasQM3DPreview(previewVertices: unknown, previewSourceVertices: unknown): boolean {
  const positions = readArray(previewVertices);
  const sources = readArray(previewSourceVertices);
  return positions.length >= 9 && sources.length * 3 === positions.length && sources.length % 3 === 0;
}

/** Per texture entry its data URI, or null when it has none (or names an address that is no data URI). */
export function readQM3DTextureSlots(textures: unknown): (string | null)[] {
  return readArray(textures).map((entry) => readDataUri(readObject(entry)?.['data_uri']));
}

function readColorComponent(value: unknown, fallback: number): number {
  const n = readNumber(value);
  return Number.isNaN(n) ? fallback : n;
}

/**
 * One entry of `materials`. An entry that is not an object takes every default;
 * a value that is no number counts as missing. `textureSlots` decides whether
 * the `texture` index names an image.
 */
export function readQM3DMaterial(entry: unknown, textureSlots: readonly (string | null)[]): QM3DMaterialSpec {
  const material = readObject(entry) ?? {};
  const baseColor = readArray(material['base_color']);
  const alpha = readColorComponent(baseColor[3], 1);
  const textureIndex = readNumber(material['texture']);
  const hasTexture =
    Number.isInteger(textureIndex) && textureIndex >= 0 && textureIndex < textureSlots.length && textureSlots[textureIndex] !== null;
  return {
    color: [
      readColorComponent(baseColor[0], DEFAULT_QM3D_COLOR),
      readColorComponent(baseColor[1], DEFAULT_QM3D_COLOR),
      readColorComponent(baseColor[2], DEFAULT_QM3D_COLOR),
    ],
    opacity: Math.min(1, Math.max(0, alpha)),
    transparent: alpha < QM3D_OPAQUE_ALPHA,
    roughness: readClamped(material['roughness'], DEFAULT_QM3D_ROUGHNESS, 0, 1),
    metalness: readClamped(material['metallic'], DEFAULT_QM3D_METALLIC, 0, 1),
    texture: hasTexture ? textureIndex : -1,
  };
}

/** The preview's materials: the file's entries, or one default material when it gives none. */
export function readQM3DMaterials(materials: unknown, textureSlots: readonly (string | null)[]): QM3DMaterialSpec[] {
  const entries = readArray(materials);
  const used = entries.length > 0 ? entries : [undefined];
  return used.map((entry) => readQM3DMaterial(entry, textureSlots));
}

/**
 * Draw groups over `vertexCount` preview vertices (a multiple of 3): a triangle
 * takes the material value of its first vertex, runs of triangles with equal
 * values share a group, and the group's material is the value clamped to the
 * material list. Missing entries and entries that are no number count as 0;
 * fractions lose their fractional part.
 */
export function previewDrawGroups(materialIndices: unknown, vertexCount: number, materialCount: number): QM3DDrawGroup[] {
  const values = readArray(materialIndices);
  const valueAt = (k: number): number => {
    const n = k < values.length ? Math.trunc(readNumber(values[k])) : 0;
    return Number.isNaN(n) ? 0 : n;
  };
  const last = Math.max(0, materialCount - 1);
  const groups: QM3DDrawGroup[] = [];
  let current = valueAt(0);
  let start = 0;
  for (let k = 3; k <= vertexCount; k += 3) {
    const next = k < vertexCount ? valueAt(k) : null;
    if (k === vertexCount || next !== current) {
      groups.push({ start, count: k - start, materialIndex: Math.min(last, Math.max(0, current)) });
      start = k;
      current = next ?? 0;
    }
  }
  return groups;
}
