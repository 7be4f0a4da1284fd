// Lenient conversions of the values of a parsed QM3D document. A QM3D file is
// untrusted JSON, so nothing here calls into the value (no valueOf/toString of
// objects) and every list is copied entry by entry from a real array only.

/**
 * A number, or a text that holds one (" 2 ", "3.0", "1e3", "0x10", "Infinity"),
 * as that number. Everything else, blank text, null, booleans, lists and
 * objects included, gives NaN: it is no number.
 */
export function readNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return value.trim() === '' ? Number.NaN : Number(value);
  return Number.NaN;
}

/** The value when it is a JSON array, otherwise an empty list. */
export function readArray(value: unknown): readonly unknown[] {
  return Array.isArray(value) ? value : [];
}

/** A JSON object (not null, not a list), or null. */
export function readObject(value: unknown): Record<string, unknown> | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

/**
 * A name-like value as text: null for a missing, null or empty value and for
 * lists and objects; numbers and booleans are written as text.
 */
export function readText(value: unknown): string | null {
  if (typeof value === 'string') return value === '' ? null : value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return null;
}

/**
 * A texture's `data_uri` when it is a data URI: text whose scheme, after the
 * blanks and control characters that an address may begin with, is "data:"
 * in any letter case. Anything else, a web address above all, is null, so that
 * a model file never makes the page fetch an image from elsewhere.
 */
export function readDataUri(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  let start = 0;
  while (start < value.length && value.charCodeAt(start) <= 0x20) start++;
  return value.slice(start, start + 5).toLowerCase() === 'data:' ? value : null;
}

/** A number in lo..hi; `fallback` when the value is missing, null or no number. */
export function readClamped(value: unknown, fallback: number, lo: number, hi: number): number {
  const n = readNumber(value);
  if (Number.isNaN(n)) return fallback;
  return Math.min(hi, Math.max(lo, n));
}

/**
 * A list of coordinates as 32-bit floats. Entries that are no number, and
 * values that do not fit a 32-bit float, read as 0, so that no position,
 * weight or texture coordinate is NaN or infinite.
 */
export function readFloat32List(value: unknown, length?: number): Float32Array {
  const source = readArray(value);
  const count = length === undefined ? source.length : Math.min(length, source.length);
  const out = new Float32Array(count);
  for (let i = 0; i < count; i++) {
    const stored = Math.fround(readNumber(source[i]));
    out[i] = Number.isFinite(stored) ? stored : 0;
  }
  return out;
}

/**
 * A list of whole numbers converted to the width of an unsigned integer list:
 * a fraction loses its fractional part, an entry that is no number becomes 0
 * and a negative value wraps around (-1 gives 65535 in 16 bits).
 */
export function readUint32List(value: unknown): Uint32Array {
  const source = readArray(value);
  const out = new Uint32Array(source.length);
  for (let i = 0; i < source.length; i++) out[i] = readNumber(source[i]);
  return out;
}

export function readUint16List(value: unknown): Uint16Array {
  const source = readArray(value);
  const out = new Uint16Array(source.length);
  for (let i = 0; i < source.length; i++) out[i] = readNumber(source[i]);
  return out;
}

/**
 * Entries start..end of a list converted as readFloat32List converts them,
 * into `out` at the same places: for callers that convert a long list in
 * pieces.
 */
export function readFloat32Range(source: readonly unknown[], out: Float32Array, start: number, end: number): void {
  for (let i = start; i < end; i++) {
    const stored = Math.fround(readNumber(source[i]));
    out[i] = Number.isFinite(stored) ? stored : 0;
  }
}

/** Entries start..end of a list converted as readUint32List and readUint16List convert them. */
export function readUintRange(source: readonly unknown[], out: Uint32Array | Uint16Array, start: number, end: number): void {
  for (let i = start; i < end; i++) out[i] = readNumber(source[i]);
}
