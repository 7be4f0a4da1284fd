// The thumbnail cache key of a model file: one state of one file at one path.
import type { ModelEntry } from './library-types';

/** A whole number as plain decimal digits (no exponent, no grouping); other values as JavaScript writes them. */
function decimalDigits(value: number): string {
  return Number.isInteger(value) ? BigInt(value).toString() : String(value);
}

/** `path|modified|size`, the path exactly as the host sent it. */
export function thumbnailCacheKey(entry: Pick<ModelEntry, 'path' | 'modified' | 'size'>): string {
  return `${entry.path}|${decimalDigits(entry.modified)}|${decimalDigits(entry.size)}`;
}
