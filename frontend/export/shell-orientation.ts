// Which way each closed shell of one scene geometry faces, told from the volume
// that its triangles enclose as they are wound. A shell wound outward stays as it
// is (one inside another is for the union to absorb). A shell wound inward is a
// cavity of the smallest part that holds it wholly, and only when it crosses the
// surface of no part: otherwise it is a part itself, turned to face out. Whether
// one shell holds another is asked of the caller, who can tell it exactly. A
// shell that encloses almost no volume for its size has no inside to tell.
// Plain arrays, no geometry library.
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

/**
 * Where the space of an inward shell (as it would enclose faced outward) lies
 * against that of a part: `within` it wholly (touching its wall from inside
 * too), `clear` of its surface (apart, touching from outside, around it, or the
 * same space), or `crossing` its surface.
 */
export type ShellRelation = 'within' | 'clear' | 'crossing';

/** Tells where the inward shell `inward` lies against the part `part`, both taken faced outward. */
export type RelateShells = (inward: number, part: number) => ShellRelation;

/** The parts of the solid and each shell's signed volume, or the shell whose inside cannot be told and its signed volume. */
export type ShellPlan =
  | { readonly kind: 'parts'; readonly parts: readonly SolidPart[]; readonly volumes: readonly number[] }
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
 * inside cannot be told. An inward shell is related to each part of a larger
 * shell and each outward shell whose bounds overlap its own, and to nothing
 * else: a geometry without an inward shell asks nothing.
 */
export function planShells(shells: readonly ShellMesh[], relate: RelateShells): ShellPlan {
  const bounds = shells.map(boundsOf);
  const measured = shells.map((shell, k) => volumesOf(shell, bounds[k]!));
  const unclear = measured.findIndex(({ signed, unsigned }) => !(Math.abs(signed) >= MIN_VOLUME_SHARE * unsigned));
  if (unclear >= 0) return { kind: 'unclear', shell: unclear, volume: measured[unclear]!.signed };
  const volumes = measured.map(({ signed }) => signed);

  // Largest first: a shell can only lie inside a larger one, which is then already placed.
  const order = shells.map((_, k) => k).sort((a, b) => Math.abs(volumes[b]!) - Math.abs(volumes[a]!));
  const parts = new Map<number, { shell: number; turned: boolean; cavities: number[] }>();
  for (const k of order) {
    if (volumes[k]! > 0) {
      parts.set(k, { shell: k, turned: false, cavities: [] });
      continue;
    }
    // The parts placed so far, and the outward shells still to come, which may cross it.
    const around = order.filter((j) => j !== k && (parts.has(j) || volumes[j]! > 0) && boundsOverlap(bounds[k]!, bounds[j]!));
    const owner = smallestHolder(k, around, relate);
    if (owner === undefined) parts.set(k, { shell: k, turned: true, cavities: [] });
    else parts.get(owner)!.cavities.push(k);
  }
  return { kind: 'parts', parts: [...parts.values()].sort((a, b) => a.shell - b.shell), volumes };
}

/**
 * The last of `around` (largest first) that holds shell `k` wholly, or none when
 * none does or when `k` crosses the surface of any of them.
 */
function smallestHolder(k: number, around: readonly number[], relate: RelateShells): number | undefined {
  let holder: number | undefined;
  for (const j of around) {
    const relation = relate(k, j);
    if (relation === 'crossing') return undefined;
    if (relation === 'within') holder = j;
  }
  return holder;
}

/**
 * The least volume that a solid of these shells holds, told from their signed
 * volumes and the parts proven to hold each inward shell wholly (`holders`),
 * not from a plan: so long as a shell is kept as a cavity only of a part proven
 * to hold it, each outward shell, and each inward shell proven within none
 * (which can only be a part), lies in the solid less at most the inward shells
 * proven within it. The largest of these.
 */
export function leastSolidVolume(volumes: readonly number[], holders: ReadonlyMap<number, readonly number[]>): number {
  const held = volumes.map(() => 0);
  for (const [inward, around] of holders) for (const j of around) held[j]! += Math.abs(volumes[inward]!);
  let least = 0;
  volumes.forEach((volume, k) => {
    if (volume > 0 || !holders.get(k)?.length) least = Math.max(least, Math.abs(volume) - held[k]!);
  });
  return least;
}

/** The bounds of the vertices that the triangles use: a loose vertex far away moves nothing. */
function boundsOf({ positions, triangles }: ShellMesh): Bounds {
  const bounds = new Float64Array(BOUNDS_SIZE);
  emptyBounds(bounds);
  expandBoundsByList(positions, triangles, bounds);
  return bounds;
}

/** Whether two bounds share some volume (touching faces share none). */
function boundsOverlap(a: Bounds, b: Bounds): boolean {
  return a[0]! < b[3]! && b[0]! < a[3]! && a[1]! < b[4]! && b[1]! < a[4]! && a[2]! < b[5]! && b[2]! < a[5]!;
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
