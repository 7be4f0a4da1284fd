// The rules of click picking that need no scene: what counts as a click, which
// vertices a hit names, the skin-weight vote and the nearest-bone choice.
/** A press and release count as a click within this distance (CSS pixels)... */
const clickMaxDistance = 5;
/** ...and this time (milliseconds). */
const clickMaxDuration = 500;

export interface PointerMark {
  x: number;
  y: number;
  /** The event's own time stamp, milliseconds on the page's monotonic clock. */
  time: number;
}

/** What the click rule reads of a pointer event. */
export interface PointerEventFields {
  clientX: number;
  clientY: number;
  timeStamp: number;
}

/**
 * Where and when the event happened, by its own time stamp: the moment of
 * the input, not of the handler, which a slow frame can hold back.
 */
export function pointerMark(event: PointerEventFields): PointerMark {
  return { x: event.clientX, y: event.clientY, time: event.timeStamp };
}

/** A press and its release form a click when they lie close together in place and time. */
export function isClick(press: PointerMark, release: PointerMark): boolean {
  const distance = Math.hypot(release.x - press.x, release.y - press.y);
  return distance <= clickMaxDistance && release.time - press.time <= clickMaxDuration;
}

/** Client coordinates inside a rectangle as normalised device coordinates (y up). */
export function pointerToDeviceCoordinates(
  clientX: number,
  clientY: number,
  rect: { left: number; top: number; width: number; height: number },
): { x: number; y: number } {
  return {
    x: ((clientX - rect.left) / rect.width) * 2 - 1,
    y: -((clientY - rect.top) / rect.height) * 2 + 1,
  };
}

export interface TriangleHit {
  face?: { a: number; b: number; c: number } | null;
  faceIndex?: number | null;
}

/** The hit triangle's vertex indices: its face, else its face index through the index buffer (or directly). */
export function hitTriangleVertices(
  hit: TriangleHit,
  index: ArrayLike<number> | null | undefined,
): [number, number, number] | null {
  if (hit.face) return [hit.face.a, hit.face.b, hit.face.c];
  const f = hit.faceIndex;
  if (typeof f !== 'number' || !Number.isInteger(f) || f < 0) return null;
  const first = 3 * f;
  if (!index) return [first, first + 1, first + 2];
  if (first + 2 >= index.length) return null;
  return [index[first]!, index[first + 1]!, index[first + 2]!];
}

/** The four influences of a vertex: `index(vertex, slot)` and `weight(vertex, slot)`, slots 0..3 = x, y, z, w. */
export interface SkinInfluences {
  index(vertex: number, slot: number): number;
  weight(vertex: number, slot: number): number;
}

/**
 * The bone with the largest summed weight over the vertices' influences, in
 * order; `resolve` maps a bone index (rounded) to the bone that counts, or
 * null to skip it. Weights are summed as stored. Between equal sums the bone
 * that received its first weight earliest wins (the Map keeps that order).
 */
export function skinWeightVote<T>(
  vertices: readonly number[],
  influences: SkinInfluences,
  resolve: (boneIndex: number) => T | null,
): T | null {
  const sums = new Map<T, number>();
  for (const vertex of vertices) {
    for (let slot = 0; slot < 4; slot++) {
      const boneIndex = influences.index(vertex, slot);
      const weight = influences.weight(vertex, slot);
      if (!Number.isFinite(boneIndex) || !Number.isFinite(weight) || weight <= 0) continue;
      const bone = resolve(Math.round(boneIndex));
      if (bone === null) continue;
      sums.set(bone, (sums.get(bone) ?? 0) + weight);
    }
  }
  let best: T | null = null;
  let bestSum = -Infinity;
  for (const [bone, sum] of sums) {
    if (sum > bestSum) {
      best = bone;
      bestSum = sum;
    }
  }
  return best;
}

/** The candidate with the smallest squared distance; the earlier one between equals; null for none. */
export function nearestCandidate<T>(candidates: readonly T[], squaredDistance: (candidate: T) => number): T | null {
  let best: T | null = null;
  let bestDistance = Infinity;
  for (const candidate of candidates) {
    const distance = squaredDistance(candidate);
    if (best === null || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

interface BoneChainLink {
  isBone?: boolean;
  parent: BoneChainLink | null;
}

/** The bone itself or its nearest controllable ancestor, climbing only while the objects are bones. */
export function controllableBoneAncestor<T extends BoneChainLink>(bone: T | null | undefined, isControllable: (bone: T) => boolean): T | null {
  for (let current: BoneChainLink | null | undefined = bone; current && current.isBone === true; current = current.parent) {
    if (isControllable(current as T)) return current as T;
  }
  return null;
}
