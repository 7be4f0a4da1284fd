import { Bone, Object3D } from 'three';
import { describe, expect, it } from 'vitest';
import {
  controllableBoneAncestor,
  hitTriangleVertices,
  isClick,
  nearestCandidate,
  pointerMark,
  pointerToDeviceCoordinates,
  skinWeightVote,
  type SkinInfluences,
} from './click-picking-rules';

describe('click rule', () => {
  const press = { x: 100, y: 100, time: 1000 };
  it.each([
    ['in place', 100, 100, 1000, true],
    ['5 pixels apart', 105, 100, 1200, true],
    ['5 pixels on the diagonal (3, 4)', 103, 104, 1200, true],
    ['6 pixels apart', 100, 106, 1200, false],
    ['500 ms apart', 100, 100, 1500, true],
    ['501 ms apart', 100, 100, 1501, false],
  ])('%s: %s', (_name, x, y, time, picks) => {
    expect(isClick(press, { x, y, time })).toBe(picks);
  });

  // Synthetic pointer events: each carries its own time stamp, the moment of the
  // input, whenever its handler gets to run.
  const pressEvent = { clientX: 100, clientY: 100, timeStamp: 2000 };
  it.each([
    ['released 40 ms later, handled after a 600 ms frame', { clientX: 101, clientY: 100, timeStamp: 2040 }, true],
    ['released 500 ms later, handled at once', { clientX: 100, clientY: 100, timeStamp: 2500 }, true],
    ['held for 501 ms', { clientX: 100, clientY: 100, timeStamp: 2501 }, false],
    ['dragged 6 pixels within 40 ms', { clientX: 106, clientY: 100, timeStamp: 2040 }, false],
  ])('events: %s', (_name, releaseEvent, picks) => {
    expect(isClick(pointerMark(pressEvent), pointerMark(releaseEvent))).toBe(picks);
  });

  it('maps the canvas rectangle to device coordinates, y up', () => {
    const rect = { left: 10, top: 20, width: 200, height: 100 };
    expect(pointerToDeviceCoordinates(10, 20, rect)).toEqual({ x: -1, y: 1 });
    expect(pointerToDeviceCoordinates(110, 70, rect)).toEqual({ x: 0, y: 0 });
    expect(pointerToDeviceCoordinates(210, 120, rect)).toEqual({ x: 1, y: -1 });
  });
});

describe('hit triangle vertices', () => {
  const index = [7, 8, 9, 4, 5, 6];
  it.each([
    ['a face', { face: { a: 1, b: 2, c: 3 }, faceIndex: 1 }, index, [1, 2, 3]],
    ['a face index through the index buffer', { faceIndex: 1 }, index, [4, 5, 6]],
    ['a face index without an index buffer', { faceIndex: 2 }, null, [6, 7, 8]],
    ['a face index past the index buffer', { faceIndex: 2 }, index, null],
    ['a fractional face index', { faceIndex: 0.5 }, index, null],
    ['neither', {}, index, null],
  ])('%s', (_name, hit, buffer, expected) => {
    expect(hitTriangleVertices(hit, buffer)).toEqual(expected);
  });
});

/** Influences from rows of [index, weight] pairs per vertex. */
function influences(rows: Record<number, [number, number][]>): SkinInfluences {
  return {
    index: (vertex, slot) => rows[vertex]?.[slot]?.[0] ?? 0,
    weight: (vertex, slot) => rows[vertex]?.[slot]?.[1] ?? 0,
  };
}

describe('skin-weight vote', () => {
  const names = ['root', 'forearm', 'helper', 'hand'];
  /** The helper counts for the forearm above it; the root has no card. */
  const resolve = (i: number) => (i === 2 ? 'forearm' : i === 0 ? null : (names[i] ?? null));

  it('counts a helper bone\u2019s weight for its controllable ancestor', () => {
    const rows = { 0: [[1, 0.5], [2, 0.5]], 1: [[3, 0.6], [2, 0.4]], 2: [[3, 0.6], [1, 0.4]] } as Record<number, [number, number][]>;
    // forearm 0.5 + 0.5 + 0.4 + 0.4 = 1.8 against hand 1.2
    expect(skinWeightVote([0, 1, 2], influences(rows), resolve)).toBe('forearm');
  });

  it('gives a tie to the bone that the first counted influence names', () => {
    const rows = { 0: [[0, 0.9], [3, 0.5], [1, 0.5]], 1: [[1, 0.5]], 2: [[3, 0.5]] } as Record<number, [number, number][]>;
    expect(skinWeightVote([0, 1, 2], influences(rows), resolve)).toBe('hand');
  });

  it('skips weights that are not positive numbers, rounds indices and sums weights as stored', () => {
    const rows = {
      0: [[3, Number.NaN], [3, 0], [3, -2], [Number.POSITIVE_INFINITY, 1]],
      1: [[0.6, 0.3], [2.6, 0.4]],
    } as Record<number, [number, number][]>;
    expect(skinWeightVote([0, 1], influences(rows), resolve)).toBe('hand');
    expect(skinWeightVote([0], influences(rows), resolve)).toBeNull();
  });
});

describe('nearest candidate', () => {
  it('takes the smallest distance, the earlier one between equals, none of none', () => {
    const distances: Record<string, number> = { a: 4, b: 1, c: 1 };
    expect(nearestCandidate(['a', 'b', 'c'], (name) => distances[name]!)).toBe('b');
    expect(nearestCandidate([], () => 0)).toBeNull();
  });
});

describe('controllable ancestor', () => {
  it('climbs through bones only', () => {
    const holder = new Object3D();
    const arm = new Bone();
    const helper = new Bone();
    const tip = new Bone();
    holder.add(arm);
    arm.add(helper);
    helper.add(tip);
    expect(controllableBoneAncestor(tip, (bone) => bone === arm)).toBe(arm);
    expect(controllableBoneAncestor(arm, (bone) => bone === arm)).toBe(arm);
    expect(controllableBoneAncestor(tip, () => false)).toBeNull();
    expect(controllableBoneAncestor(null, () => true)).toBeNull();
  });
});
