// The rules of a nest: what the printable scene makes of each closed shell of a
// mesh, read from the model of its shells (shell-model.ts) alone.
//
// - A shell wound outward is a part (one inside another is for the union to
//   absorb).
// - An inward shell that fills the same space as another is a copy of it, and
//   is left out.
// - An inward shell that no shell holds wholly is a part, turned to face out.
// - The inward shells that one shell holds, where their spaces overlap, make
//   one hollow. The hollow is a cavity of its holder, taken out once, when the
//   holder is a part and the hollow crosses the surface of no other part;
//   those of its shells that lie in its empty space are parts (islands).
//   Otherwise every shell of the hollow is a part: a hollow in a cavity's space
//   is empty space, so what lies there is an island; a hollow that crosses a
//   part is no cavity.
// Plain data, no geometry library.
import type { ShellModel } from './shell-model';

/** One outward-facing part of the solid: its shell (faced outward, turned where it is wound inward) and its cavities. */
interface SolidPart {
  readonly shell: number;
  /** Its cavities: for each hollow it keeps, the shells whose union is taken out. */
  readonly cavities: readonly (readonly number[])[];
}

/** The parts of the solid, and the shells that repeat the space of another and are left out for it. */
export interface ShellPlan {
  readonly parts: readonly SolidPart[];
  readonly copies: readonly number[];
}

/** Each shell's role in the solid, by the rules above. */
export function planShells(model: ShellModel): ShellPlan {
  const { volumes, copies, hollows } = model;
  const inHollow = new Set(hollows.flatMap((hollow) => hollow.shells));
  const parts = new Map<number, { shell: number; cavities: number[][] }>();
  const addPart = (k: number) => parts.set(k, { shell: k, cavities: [] });
  volumes.forEach((volume, k) => {
    if (!copies.has(k) && (volume > 0 || !inHollow.has(k))) addPart(k);
  });
  // Largest holder first: a holder is itself in the hollow of a larger shell, whose place is then known.
  const order = hollows.map((_, h) => h).sort((a, b) => Math.abs(volumes[hollows[b]!.holder]!) - Math.abs(volumes[hollows[a]!.holder]!));
  for (const h of order) {
    const hollow = hollows[h]!;
    const holder = parts.get(hollow.holder);
    if (!holder || hollow.crosses.some((j) => parts.has(j))) {
      for (const k of hollow.shells) addPart(k);
      continue;
    }
    const walls = hollow.shells.filter((k) => !hollow.floating.includes(k));
    for (const k of hollow.floating) addPart(k);
    if (walls.length > 0) holder.cavities.push(walls);
  }
  return { parts: [...parts.values()].sort((a, b) => a.shell - b.shell), copies: [...copies.keys()] };
}

/**
 * The least volume that a solid of these shells holds, told from the model's
 * volumes and hollows, not from a plan: each shell that is a part whatever the
 * plan makes of the hollows (outward, or inward and held by none; copies left
 * out) lies in the solid less at most the space of the hollows it holds. The
 * largest of these.
 */
export function leastSolidVolume(model: ShellModel): number {
  const { volumes, copies, hollows } = model;
  const held = new Float64Array(volumes.length);
  const inHollow = new Set<number>();
  for (const hollow of hollows) {
    held[hollow.holder]! += hollow.volume;
    for (const k of hollow.shells) inHollow.add(k);
  }
  let least = 0;
  volumes.forEach((volume, k) => {
    if (copies.has(k) || (volume < 0 && inHollow.has(k))) return;
    least = Math.max(least, Math.abs(volume) - held[k]!);
  });
  return least;
}
