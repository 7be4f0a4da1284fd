import { describe, expect, it } from 'vitest';
import * as THREE from 'three';
import { cameraPoseAt, easeInOutCubic, type CameraAnimation } from './camera-animation';

const v = (x: number, y: number, z: number) => new THREE.Vector3(x, y, z);

function animation(overrides: Partial<CameraAnimation> = {}): CameraAnimation {
  return {
    startTime: 1000,
    startPosition: v(0, 0, 5),
    endPosition: v(0, 0, -5),
    startTarget: v(0, 0, 0),
    endTarget: v(0, 0, 0),
    startUp: v(0, 1, 0),
    endUp: v(0, 1, 0),
    ...overrides,
  };
}

describe('easeInOutCubic', () => {
  it.each([
    [0, 0], [0.25, 0.0625], [0.5, 0.5], [0.75, 0.9375], [1, 1],
  ])('e(%s) = %s', (t, e) => expect(easeInOutCubic(t)).toBeCloseTo(e, 12));
});

describe('cameraPoseAt', () => {
  it('starts at the start, runs on a straight line, and lands exactly on the end at 360 ms', () => {
    const a = animation();
    expect(cameraPoseAt(a, 1000).position.toArray()).toEqual([0, 0, 5]);
    // FRONT to BACK passes through the target half-way.
    const half = cameraPoseAt(a, 1180);
    expect(half.position.length()).toBeCloseTo(0, 12);
    expect(half.finished).toBe(false);
    const end = cameraPoseAt(a, 1360);
    expect(end).toMatchObject({ finished: true });
    expect(end.position.toArray()).toEqual([0, 0, -5]);
    expect(cameraPoseAt(a, 5000).position.toArray()).toEqual([0, 0, -5]);
  });

  it('eases: a quarter of the time covers 1/16 of the way', () => {
    const pose = cameraPoseAt(animation({ startPosition: v(0, 0, 0), endPosition: v(16, 0, 0) }), 1090);
    expect(pose.position.x).toBeCloseTo(1, 9);
  });

  it('moves the target along and normalises the up vector', () => {
    const a = animation({ endTarget: v(2, 0, 0), endUp: v(0, 0, -1) });
    const half = cameraPoseAt(a, 1180);
    expect(half.target.x).toBeCloseTo(1, 12);
    expect(half.up.length()).toBeCloseTo(1, 12);
    expect(half.up.y).toBeCloseTo(Math.SQRT1_2, 12);
    expect(cameraPoseAt(a, 1360).up.toArray()).toEqual([0, 0, -1]);
  });

  it('never gives a zero up vector between opposite ups (TOP then BOTTOM)', () => {
    const a = animation({ startUp: v(0, 0, -1), endUp: v(0, 0, 1) });
    const half = cameraPoseAt(a, 1180);
    expect(half.up.toArray()).toEqual([0, 0, 1]);
    expect(half.up.toArray().every(Number.isFinite)).toBe(true);
  });

  it('returns copies, leaving the animation untouched', () => {
    const a = animation();
    cameraPoseAt(a, 1360).position.set(9, 9, 9);
    expect(a.endPosition.toArray()).toEqual([0, 0, -5]);
  });
});
