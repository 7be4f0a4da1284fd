import { describe, expect, it } from 'vitest';
import { Bone, Group, Mesh, Object3D } from 'three';
import { boneChain } from '../../tools/fixtures/bone-chain';
import { MAX_MODEL_DEPTH, modelDepthError, objectTreeDepth, parentChainDepth, walkObjects } from './object-walk';

describe('walkObjects', () => {
  it('meets objects in the order of traverse, with their levels', () => {
    const root = new Group();
    const [a, b, c, d, e] = ['a', 'b', 'c', 'd', 'e'].map((name) => Object.assign(new Bone(), { name }));
    a!.add(b!, c!);
    c!.add(d!);
    root.add(a!, new Mesh(), e!);
    const traversed: Object3D[] = [];
    root.traverse((object) => traversed.push(object));
    const walked: [Object3D, number][] = [];
    walkObjects(root, (object, depth) => {
      walked.push([object, depth]);
    });
    expect(walked.map(([object]) => object)).toEqual(traversed);
    expect(walked.map(([, depth]) => depth)).toEqual([0, 1, 2, 2, 3, 1, 1]);
  });

  it('stops when the visit returns true', () => {
    const { root } = boneChain(5);
    let visits = 0;
    walkObjects(root, () => ++visits === 3);
    expect(visits).toBe(3);
  });

  it('walks a 100,000-level chain that traverse cannot', () => {
    // Objects with only children and traverse stand in for bones, which are slow to make by the 100,000.
    const { traverse } = Object3D.prototype;
    let root = { children: [] as unknown[], traverse } as unknown as Object3D;
    for (let i = 0; i < 100_000; i++) root = { children: [root], traverse } as unknown as Object3D;
    expect(() => root.traverse(() => {})).toThrow(RangeError);
    expect(objectTreeDepth(root)).toBe(100_000);
  });
});

describe('model depth', () => {
  it.each([
    ['no bones', [], 0],
    ['top-level bones', [-1, -1, 9], 1],
    ['a chain listed backwards', [1, 2, 3, -1], 4],
    ['two branches', [-1, 0, 1, 0, 3, 4, 5], 5],
    ['a loop', [1, 2, 0], 3],
  ])('%s, %j, nest %i bones deep', (_, parents, depth) => {
    expect(parentChainDepth(parents)).toBe(depth);
  });

  it('counts a long chain without recursion', () => {
    expect(parentChainDepth(Array.from({ length: 100_000 }, (_, k) => k - 1))).toBe(100_000);
  });

  it('accepts the deepest allowed nesting and refuses one level more', () => {
    expect(modelDepthError(MAX_MODEL_DEPTH)).toBeNull();
    expect(modelDepthError(MAX_MODEL_DEPTH + 1)?.message).toBe(
      `The model nests ${MAX_MODEL_DEPTH + 1} levels deep; at most ${MAX_MODEL_DEPTH} levels can be shown and posed.`,
    );
  });
});
