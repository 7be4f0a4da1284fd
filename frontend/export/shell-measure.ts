// What the printable scene measures of a closed shell by itself: its bounds,
// the volume its triangles enclose as wound (positive facing outward, negative
// facing inward), and whether that volume tells its inside from its outside at
// all. Plain arrays, no geometry library.
import { BOUNDS_SIZE, emptyBounds, expandBoundsByList } from '../rig/native-bounds';

/** One closed shell: x, y, z per vertex, three vertex indices per triangle. */
export interface ShellMesh {
  readonly positions: Float32Array;
  readonly triangles: Uint32Array;
}

/** Axis-aligned bounds: min x, y, z, max x, y, z. */
export type Bounds = Float64Array;

/** Each shell's signed volume and bounds; or the first shell whose inside cannot be told, and its signed volume. */
export type ShellMeasures =
  | { readonly kind: 'measured'; readonly volumes: readonly number[]; readonly bounds: readonly Bounds[] }
  | { readonly kind: 'unclear'; readonly shell: number; readonly volume: number };

/**
 * The least share of its triangles' unsigned volume (tetrahedra from the middle
 * of its bounds) that a shell's signed volume holds for its inside to be told.
 * Convex shells hold all of it, a thin ring of tube radius r and radius R about
 * 2.4 r / R; a shell that folds through itself (a box with two diagonal top
 * corners swapped) holds nothing.
 */
const MIN_VOLUME_SHARE = 1e-3;

/** Each shell's signed volume and bounds, or the first (in the given order) that encloses almost no volume for its size. */
export function measureShells(shells: readonly ShellMesh[]): ShellMeasures {
  const bounds = shells.map(boundsOf);
  const measured = shells.map((shell, k) => volumesOf(shell, bounds[k]!));
  const unclear = measured.findIndex(({ signed, unsigned }) => !(Math.abs(signed) >= MIN_VOLUME_SHARE * unsigned));
  if (unclear >= 0) return { kind: 'unclear', shell: unclear, volume: measured[unclear]!.signed };
  return { kind: 'measured', volumes: measured.map(({ signed }) => signed), bounds };
}

/** The volume that the triangles enclose as wound: positive facing outward, negative facing inward. */
export function signedVolume(positions: Float32Array, triangles: Uint32Array): number {
  const mesh = { positions, triangles };
  return volumesOf(mesh, boundsOf(mesh)).signed;
}

/** The bounds of the vertices that the triangles use: a loose vertex far away moves nothing. */
export function boundsOf({ positions, triangles }: ShellMesh): Bounds {
  const bounds = new Float64Array(BOUNDS_SIZE);
  emptyBounds(bounds);
  expandBoundsByList(positions, triangles, bounds);
  return bounds;
}

/** Whether two bounds share some volume (touching faces share none). */
export function boundsOverlap(a: Bounds, b: Bounds): boolean {
  return a[0]! < b[3]! && b[0]! < a[3]! && a[1]! < b[4]! && b[1]! < a[4]! && a[2]! < b[5]! && b[2]! < a[5]!;
}

/** Whether `inner` lies within `outer`, widened on every side by `margin`. */
export function boundsWithin(inner: Bounds, outer: Bounds, margin: number): boolean {
  for (let axis = 0; axis < 3; axis++) {
    if (inner[axis]! < outer[axis]! - margin || inner[axis + 3]! > outer[axis + 3]! + margin) return false;
  }
  return true;
}

/** The length of the bounds' diagonal. */
export function boundsSize(bounds: Bounds): number {
  return Math.hypot(bounds[3]! - bounds[0]!, bounds[4]! - bounds[1]!, bounds[5]! - bounds[2]!);
}

/**
 * The sums of the signed and of the unsigned volumes of the tetrahedra from the
 * middle of the bounds to each triangle; taken from there, coordinates far from
 * the origin lose no precision.
 */
function volumesOf({ positions: p, triangles: t }: ShellMesh, bounds: Bounds): { signed: number; unsigned: number } {
  const mx = (bounds[0]! + bounds[3]!) / 2, my = (bounds[1]! + bounds[4]!) / 2, mz = (bounds[2]! + bounds[5]!) / 2;
  let signed = 0;
  let unsigned = 0;
  for (let i = 0; i + 2 < t.length; i += 3) {
    const six = sixfoldVolume(p, 3 * t[i]!, 3 * t[i + 1]!, 3 * t[i + 2]!, mx, my, mz);
    signed += six;
    unsigned += Math.abs(six);
  }
  return { signed: signed / 6, unsigned: unsigned / 6 };
}

/** Six times the signed volume of the tetrahedron from (mx, my, mz) to the corners at offsets a, b and c of `p`. */
export function sixfoldVolume(p: Float32Array, a: number, b: number, c: number, mx: number, my: number, mz: number): number {
  const ax = p[a]! - mx, ay = p[a + 1]! - my, az = p[a + 2]! - mz;
  const bx = p[b]! - mx, by = p[b + 1]! - my, bz = p[b + 2]! - mz;
  const cx = p[c]! - mx, cy = p[c + 1]! - my, cz = p[c + 2]! - mz;
  return ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
}
