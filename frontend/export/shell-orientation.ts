// Which way each closed shell of one scene geometry faces, told from the volume
// that its triangles enclose as they are wound, and where it lies among the
// others. A shell wound outward stays as it is (one inside another is for the
// union to absorb). A shell wound inward is a cavity of the smallest part that
// holds it wholly, unless it crosses the surface of a part, or lies wholly in
// the empty space of one of that part's cavities: then it is a part itself,
// turned to face out. Cavities of one part that overlap are one cavity. A shell
// that fills the same space as another (the inward twin of a double-sided mesh)
// is that one, kept once. Whether one shell holds another is asked of the
// caller, who can tell it exactly. A shell that encloses almost no volume for
// its size has no inside to tell. Plain arrays, no geometry library.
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
  /**
   * Its cavities, each the inward shells inside it whose spaces overlap (most
   * often one), kept as they are wound; the space of their union is taken out.
   */
  readonly cavities: readonly (readonly number[])[];
}

/**
 * Where the space of an inward shell (as it would enclose faced outward) lies
 * against that of another shell, also taken faced outward: `within` it wholly
 * (touching its wall from inside too), `same` as it, `clear` of its surface
 * (apart, touching from outside, or around it), or `crossing` its surface.
 */
export type ShellRelation = 'within' | 'same' | 'clear' | 'crossing';

/** Tells where the inward shell `inward` lies against the shell `other`, both taken faced outward. */
export type RelateShells = (inward: number, other: number) => ShellRelation;

/**
 * The parts of the solid, the shells that repeat the space of another and are
 * left out for it, and each shell's signed volume; or the shell whose inside
 * cannot be told and its signed volume.
 */
export type ShellPlan =
  | { readonly kind: 'parts'; readonly parts: readonly SolidPart[]; readonly copies: readonly number[]; readonly volumes: readonly number[] }
  | { readonly kind: 'unclear'; readonly shell: number; readonly volume: number };

/**
 * The least share of its triangles' unsigned volume (tetrahedra from the middle
 * of its bounds) that a shell's signed volume holds for its inside to be told.
 * Convex shells hold all of it, a thin ring of tube radius r and radius R about
 * 2.4 r / R; a shell that folds through itself (a box with two diagonal top
 * corners swapped) holds nothing.
 */
const MIN_VOLUME_SHARE = 1e-3;

/** How far (relatively) two shells' volumes may differ for them to be asked first whether they are the same. */
const SAME_VOLUME_TOLERANCE = 1e-5;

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
 * shell and each outward shell whose bounds overlap its own, and then to the
 * cavities of the part that holds it; to nothing else: a geometry without an
 * inward shell asks nothing.
 */
export function planShells(shells: readonly ShellMesh[], relate: RelateShells): ShellPlan {
  const bounds = shells.map(boundsOf);
  const measured = shells.map((shell, k) => volumesOf(shell, bounds[k]!));
  const unclear = measured.findIndex(({ signed, unsigned }) => !(Math.abs(signed) >= MIN_VOLUME_SHARE * unsigned));
  if (unclear >= 0) return { kind: 'unclear', shell: unclear, volume: measured[unclear]!.signed };
  const volumes = measured.map(({ signed }) => signed);
  const overlapping = (a: number, b: number) => boundsOverlap(bounds[a]!, bounds[b]!);

  // Largest first: a shell can only lie inside a larger one, which is then already placed.
  const order = shells.map((_, k) => k).sort((a, b) => Math.abs(volumes[b]!) - Math.abs(volumes[a]!));
  const parts = new Map<number, { shell: number; turned: boolean; cavities: number[][] }>();
  const copies: number[] = [];
  for (const k of order) {
    if (volumes[k]! > 0) {
      parts.set(k, { shell: k, turned: false, cavities: [] });
      continue;
    }
    // The parts placed so far, and the outward shells still to come, which may cross it.
    const around = order.filter((j) => j !== k && (parts.has(j) || volumes[j]! > 0) && overlapping(k, j));
    const place = placeAmongParts(k, around, volumes, relate);
    if (place.kind === 'copy') {
      copies.push(k);
      continue;
    }
    if (place.kind === 'part') {
      parts.set(k, { shell: k, turned: true, cavities: [] });
      continue;
    }
    const holder = parts.get(place.holder)!;
    const cavity = placeAmongCavities(k, holder.cavities, overlapping, relate);
    if (cavity === 'copy') copies.push(k);
    else if (cavity === 'void') parts.set(k, { shell: k, turned: true, cavities: [] });
    else holder.cavities = [...holder.cavities.filter((group) => !cavity.includes(group)), [...cavity.flat(), k]];
  }
  return { kind: 'parts', parts: [...parts.values()].sort((a, b) => a.shell - b.shell), copies, volumes };
}

type PlaceAmongParts = { readonly kind: 'copy' } | { readonly kind: 'part' } | { readonly kind: 'cavity'; readonly holder: number };

/**
 * Where inward shell `k` goes among `around` (largest first): a copy of one
 * that fills the same space, a part of its own when it crosses the surface of
 * any or none holds it, else a cavity of the last (smallest) that holds it
 * wholly. Those of about its volume are asked first, since only they can be
 * the same.
 */
function placeAmongParts(k: number, around: readonly number[], volumes: readonly number[], relate: RelateShells): PlaceAmongParts {
  const own = Math.abs(volumes[k]!);
  const alike = (j: number) => Math.abs(Math.abs(volumes[j]!) - own) <= SAME_VOLUME_TOLERANCE * own;
  let holder: number | undefined;
  let crosses = false;
  for (const j of [...around.filter(alike), ...around.filter((j) => !alike(j))]) {
    const relation = relate(k, j);
    if (relation === 'same') return { kind: 'copy' };
    // Past those alike, a crossing settles it.
    if (relation === 'crossing' && !alike(j)) return { kind: 'part' };
    if (relation === 'crossing') crosses = true;
    if (relation === 'within' && (holder === undefined || around.indexOf(j) > around.indexOf(holder))) holder = j;
  }
  return crosses || holder === undefined ? { kind: 'part' } : { kind: 'cavity', holder };
}

/**
 * Where inward shell `k`, held by a part, goes among that part's cavities (each
 * a group of overlapping shells): `void` when it lies wholly in one's empty
 * space, `copy` when it fills the same space as one, else the groups it
 * crosses, which it joins.
 */
function placeAmongCavities(
  k: number,
  cavities: readonly (readonly number[])[],
  overlapping: (a: number, b: number) => boolean,
  relate: RelateShells,
): 'void' | 'copy' | (readonly number[])[] {
  const crossed: (readonly number[])[] = [];
  for (const group of cavities) {
    let crosses = false;
    for (const c of group) {
      if (!overlapping(k, c)) continue;
      const relation = relate(k, c);
      if (relation === 'within') return 'void';
      if (relation === 'same') return 'copy';
      if (relation === 'crossing') crosses = true;
    }
    if (crosses) crossed.push(group);
  }
  return crossed;
}

/**
 * The least volume that a solid of these shells holds, told from their signed
 * volumes and what was proven of them, not from a plan: the shells proven to
 * lie wholly within each (`holders`) and those proven to fill the same space
 * as another (`copies`, left out). So long as a shell is kept as a cavity only
 * of a part proven to hold it, each outward shell, and each inward shell proven
 * within none (which can only be a part), lies in the solid less at most the
 * space of all inward shells proven within it: `heldVolume` tells the volume of
 * the union of such shells. The largest of these.
 */
export function leastSolidVolume(
  volumes: readonly number[],
  holders: ReadonlyMap<number, readonly number[]>,
  copies: ReadonlySet<number>,
  heldVolume: (inward: readonly number[]) => number,
): number {
  const held = volumes.map((): number[] => []);
  for (const [inward, around] of holders) {
    if (!copies.has(inward)) for (const j of around) held[j]!.push(inward);
  }
  let least = 0;
  volumes.forEach((volume, k) => {
    const surelyPart = volume > 0 || !holders.get(k)?.length;
    if (copies.has(k) || !surelyPart) return;
    least = Math.max(least, Math.abs(volume) - (held[k]!.length > 0 ? heldVolume(held[k]!) : 0));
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
