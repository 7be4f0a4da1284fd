// Which way each closed shell of one scene geometry faces, told from the volume
// that its triangles enclose as they are wound. A shell that no other encloses
// faces outward, and is turned when it is wound inward; an inward shell inside
// an outward one is a cavity of the innermost such shell; an outward shell inside
// another stays as it is, for the union to absorb. A shell that encloses almost
// no volume for its size has no inside to tell. Plain arrays, no geometry library.
import { BOUNDS_SIZE, emptyBounds, expandBoundsByList } from '../rig/native-bounds';

/** One closed shell: x, y, z per vertex, three vertex indices per triangle. */
export interface ShellMesh {
  readonly positions: Float32Array;
  readonly triangles: Uint32Array;
}

/** One outward-facing part of the solid: its shell, whether it is turned to face out, and its cavities. */
export interface SolidPart {
  readonly shell: number;
  readonly turned: boolean;
  /** Shells wound inward inside this one, kept as they are wound. */
  readonly cavities: readonly number[];
}

/** The parts of the solid, or the shell whose inside cannot be told and its signed volume. */
export type ShellPlan =
  | { readonly kind: 'parts'; readonly parts: readonly SolidPart[] }
  | { readonly kind: 'unclear'; readonly shell: number; readonly volume: number };

/**
 * The least share of its triangles' unsigned volume (tetrahedra from the middle
 * of its bounds) that a shell's signed volume holds for its inside to be told.
 * Convex shells hold all of it, a thin ring of tube radius r and radius R about
 * 2.4 r / R; a shell that folds through itself (a box with two diagonal top
 * corners swapped) holds nothing.
 */
const MIN_VOLUME_SHARE = 1e-3;

/** Axis-aligned bounds: min x, y, z, max x, y, z. */
type Bounds = Float64Array;

/** The volume that the triangles enclose as wound: positive facing outward, negative facing inward. */
export function signedVolume(positions: Float32Array, triangles: Uint32Array): number {
  const mesh = { positions, triangles };
  return volumesOf(mesh, boundsOf(mesh)).signed;
}

/**
 * Each shell's role in the solid, or the first shell (in the given order) whose
 * inside cannot be told. Only an inward shell whose bounds lie within those of
 * a larger outward shell is tested against it, by one of its vertices.
 */
export function planShells(shells: readonly ShellMesh[]): ShellPlan {
  const bounds = shells.map(boundsOf);
  const volumes = shells.map((shell, k) => volumesOf(shell, bounds[k]!));
  const unclear = volumes.findIndex(({ signed, unsigned }) => !(Math.abs(signed) >= MIN_VOLUME_SHARE * unsigned));
  if (unclear >= 0) return { kind: 'unclear', shell: unclear, volume: volumes[unclear]!.signed };

  // Largest first: a shell can only lie inside a larger one.
  const order = shells.map((_, k) => k).sort((a, b) => Math.abs(volumes[b]!.signed) - Math.abs(volumes[a]!.signed));
  const parts = new Map<number, { shell: number; turned: boolean; cavities: number[] }>();
  for (const [rank, k] of order.entries()) {
    if (volumes[k]!.signed > 0) {
      parts.set(k, { shell: k, turned: false, cavities: [] });
      continue;
    }
    const owner = innermostOutwardAround(k, order, rank, parts, shells, bounds);
    if (owner === undefined) parts.set(k, { shell: k, turned: true, cavities: [] });
    else parts.get(owner)!.cavities.push(k);
  }
  return { kind: 'parts', parts: [...parts.values()].sort((a, b) => a.shell - b.shell) };
}

/** The smallest of the shells before `rank` in `order` that faces outward (is a part) and encloses shell `k`. */
function innermostOutwardAround(
  k: number,
  order: readonly number[],
  rank: number,
  parts: ReadonlyMap<number, unknown>,
  shells: readonly ShellMesh[],
  bounds: readonly Bounds[],
): number | undefined {
  const { positions, triangles } = shells[k]!;
  const corner = 3 * triangles[0]!;
  for (let i = rank - 1; i >= 0; i--) {
    const j = order[i]!;
    if (!parts.has(j) || !boundsWithin(bounds[k]!, bounds[j]!)) continue;
    if (Math.abs(windingNumber(shells[j]!, positions[corner]!, positions[corner + 1]!, positions[corner + 2]!)) > 0.5) return j;
  }
  return undefined;
}

/** The bounds of the vertices that the triangles use: a loose vertex far away moves nothing. */
function boundsOf({ positions, triangles }: ShellMesh): Bounds {
  const bounds = new Float64Array(BOUNDS_SIZE);
  emptyBounds(bounds);
  expandBoundsByList(positions, triangles, bounds);
  return bounds;
}

function boundsWithin(inner: Bounds, outer: Bounds): boolean {
  return inner[0]! >= outer[0]! && inner[1]! >= outer[1]! && inner[2]! >= outer[2]! &&
    inner[3]! <= outer[3]! && inner[4]! <= outer[4]! && inner[5]! <= outer[5]!;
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
    const a = 3 * t[i]!, b = 3 * t[i + 1]!, c = 3 * t[i + 2]!;
    const ax = p[a]! - mx, ay = p[a + 1]! - my, az = p[a + 2]! - mz;
    const bx = p[b]! - mx, by = p[b + 1]! - my, bz = p[b + 2]! - mz;
    const cx = p[c]! - mx, cy = p[c + 1]! - my, cz = p[c + 2]! - mz;
    const six = ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
    signed += six;
    unsigned += Math.abs(six);
  }
  return { signed: signed / 6, unsigned: unsigned / 6 };
}

/**
 * The generalized winding number of a closed shell at a point: about ±1 inside
 * it (the sign of its winding), 0 outside, ½ on it.
 */
function windingNumber({ positions: p, triangles: t }: ShellMesh, x: number, y: number, z: number): number {
  let solidAngle = 0;
  for (let i = 0; i + 2 < t.length; i += 3) {
    const a = 3 * t[i]!, b = 3 * t[i + 1]!, c = 3 * t[i + 2]!;
    const ax = p[a]! - x, ay = p[a + 1]! - y, az = p[a + 2]! - z;
    const bx = p[b]! - x, by = p[b + 1]! - y, bz = p[b + 2]! - z;
    const cx = p[c]! - x, cy = p[c + 1]! - y, cz = p[c + 2]! - z;
    const la = Math.sqrt(ax * ax + ay * ay + az * az);
    const lb = Math.sqrt(bx * bx + by * by + bz * bz);
    const lc = Math.sqrt(cx * cx + cy * cy + cz * cz);
    const det = ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
    const dot = la * lb * lc + (ax * bx + ay * by + az * bz) * lc + (ax * cx + ay * cy + az * cz) * lb + (bx * cx + by * cy + bz * cz) * la;
    solidAngle += 2 * Math.atan2(det, dot);
  }
  return solidAngle / (4 * Math.PI);
}
