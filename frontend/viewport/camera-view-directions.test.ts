import { describe, expect, it } from 'vitest';
import * as THREE from 'three';
import { cameraViewEnd, viewDistance } from './camera-view-directions';

const start = new THREE.Vector3(0, 2, 6);
const target = new THREE.Vector3(0, 0.8, 0);
const d = Math.hypot(1.2, 6);

describe('cameraViewEnd', () => {
  it.each([
    ['front', [0, 0.8, d], [0, 1, 0]],
    ['back', [0, 0.8, -d], [0, 1, 0]],
    ['left', [-d, 0.8, 0], [0, 1, 0]],
    ['right', [d, 0.8, 0], [0, 1, 0]],
    ['top', [0, 0.8 + d, 0], [0, 0, -1]],
    ['bottom', [0, 0.8 - d, 0], [0, 0, 1]],
    ['home', [3.331, 3.021, 4.627], [0, 1, 0]],
    ['sideways', [3.331, 3.021, 4.627], [0, 1, 0]],
    ['toString', [3.331, 3.021, 4.627], [0, 1, 0]],
  ])('%s turns around the target at the present distance', (view, position, up) => {
    const end = cameraViewEnd(view, start, target);
    end.position.toArray().forEach((c, i) => expect(c).toBeCloseTo(position[i], 3));
    expect(end.position.distanceTo(target)).toBeCloseTo(d, 9);
    expect(end.target.toArray()).toEqual(target.toArray());
    expect(end.target).not.toBe(target);
    expect(end.up.toArray()).toEqual(up);
  });

  it('keeps FRONT at 6.1188 from the start place', () => {
    expect(cameraViewEnd('front', start, target).position.z).toBeCloseTo(6.1188, 4);
  });
});

describe('viewDistance', () => {
  it.each([
    ['the present distance', new THREE.Vector3(0, 0.8, 2), 2],
    ['5 when nearer than 0.1', new THREE.Vector3(0, 0.8, 0.05), 5],
    ['0.1 itself', new THREE.Vector3(0, 0.8, 0.1), 0.1],
    ['5 on the target', target.clone(), 5],
    ['5 when not finite', new THREE.Vector3(Infinity, 0, 0), 5],
    ['5 for NaN', new THREE.Vector3(NaN, 0, 0), 5],
  ])('gives %s', (_, position, expected) => {
    expect(viewDistance(position, target)).toBeCloseTo(expected, 9);
  });
});
