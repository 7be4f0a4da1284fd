// Walks over object trees without recursion, so that a model whose objects
// nest very deep (a long bone chain) cannot overflow the call stack, and the
// nesting limit that keeps three.js's own recursive walks (world matrices,
// bounding boxes, picking, drawing) within the stack.
import type { Object3D } from 'three';

/**
 * The deepest nesting below a model's root that the page accepts: three.js
 * updates world matrices, measures boxes, picks and draws by recursion, one
 * stack frame per level, and the web views' stacks hold a few thousand such
 * frames (about 4,000 levels when Chromium draws, 14,000 in WebKitGTK).
 */
export const MAX_MODEL_DEPTH = 1000;

/**
 * Visits `root` and everything under it depth first, each object before its
 * children, children in order, as three.js `traverse` does. `visit` gets the
 * object's level below `root` (0 for the root) and may return true to stop
 * the walk.
 */
export function walkObjects(root: Object3D, visit: (object: Object3D, depth: number) => boolean | void): void {
  const objects: Object3D[] = [root];
  const depths: number[] = [0];
  while (objects.length > 0) {
    const object = objects.pop()!;
    const depth = depths.pop()!;
    if (visit(object, depth) === true) return;
    const children = object.children;
    for (let i = children.length - 1; i >= 0; i--) {
      objects.push(children[i]!);
      depths.push(depth + 1);
    }
  }
}

/** The deepest level below `root` (0 for an object without children). */
export function objectTreeDepth(root: Object3D): number {
  let deepest = 0;
  walkObjects(root, (_, depth) => {
    if (depth > deepest) deepest = depth;
  });
  return deepest;
}

/**
 * The longest chain of a bone list given by parent indices (negative, or naming
 * no entry: top-level), counted in bones: 1 for top-level bones only. A link
 * that would close a loop counts as top-level.
 */
export function parentChainDepth(parents: ArrayLike<number>): number {
  const count = parents.length;
  const depth = new Uint32Array(count); // 0: not yet known
  const onPath = new Uint8Array(count);
  const path: number[] = [];
  let deepest = 0;
  for (let first = 0; first < count; first++) {
    let k = first;
    while (k >= 0 && k < count && depth[k] === 0 && onPath[k] === 0) {
      onPath[k] = 1;
      path.push(k);
      k = parents[k]!;
    }
    if (k >= 0 && k < count && onPath[k] === 1) k = -1;
    for (const visited of path) onPath[visited] = 0;
    let below = k >= 0 && k < count ? depth[k]! : 0;
    while (path.length > 0) depth[path.pop()!] = ++below;
    if (below > deepest) deepest = below;
  }
  return deepest;
}

/** The error of a model that nests deeper than the page accepts, or null. */
export function modelDepthError(depth: number): Error | null {
  if (depth <= MAX_MODEL_DEPTH) return null;
  return new Error(`The model nests ${depth} levels deep; at most ${MAX_MODEL_DEPTH} levels can be shown and posed.`);
}
