import { Box3, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { boneNeighbourhoodBox, framingPlacement } from './framing';

const box = (min: [number, number, number], max: [number, number, number]) => new Box3(new Vector3(...min), new Vector3(...max));

describe('framingPlacement at a 45\u00b0 field of view', () => {
  it.each([
    ['a 1 \u00d7 2 \u00d7 0.5 box', box([0, 0, 0], [1, 2, 0.5]), 3.983, 0.003983, 1000],
    ['a box 20 tall', box([-1, 0, -1], [1, 20, 1]), 39.83, 0.03983, 3983],
    ['a box under 0.1 on every side', box([0, 0, 0], [0.01, 0.02, 0.03]), 0.1992, 0.001, 1000],
  ])('%s', (_case, framed, distance, near, far) => {
    const camera = new Vector3(3, 4, 10);
    const target = new Vector3(3, 1, 6);
    const placed = framingPlacement(framed, camera, target, 45);
    const center = framed.getCenter(new Vector3());
    expect(placed.target.toArray()).toEqual(center.toArray());
    expect(placed.distance).toBeCloseTo(distance, 2);
    expect(placed.position.distanceTo(center)).toBeCloseTo(placed.distance, 10);
    // The viewing direction is kept: (0, 3, 4) / 5.
    const direction = placed.position.clone().sub(center).normalize();
    expect(direction.x).toBeCloseTo(0, 12);
    expect(direction.y).toBeCloseTo(0.6, 12);
    expect(direction.z).toBeCloseTo(0.8, 12);
    expect(placed.near).toBeCloseTo(near, 5);
    expect(placed.far).toBeCloseTo(far, 0);
  });

  it('looks along (0, 0.25, 1) when the camera stands on its target', () => {
    const spot = new Vector3(1, 1, 1);
    const placed = framingPlacement(box([0, 0, 0], [1, 1, 1]), spot, spot.clone(), 45);
    const direction = placed.position.clone().sub(placed.target).normalize();
    expect(direction.x).toBe(0);
    expect(direction.y).toBeCloseTo(0.2425, 4);
    expect(direction.z).toBeCloseTo(0.9701, 4);
  });

  it('scales the distance with the field of view: S / (2 tan(fov / 2)) \u00d7 1.65', () => {
    const placed = framingPlacement(box([0, 0, 0], [2, 1, 1]), new Vector3(0, 0, 5), new Vector3(), 90);
    expect(placed.distance).toBeCloseTo(1.65, 12);
  });
});

describe('boneNeighbourhoodBox', () => {
  it.each([
    ['a scene diagonal of 2.5 gives a cube 0.4 wide', 2.5, 0.4, 0.797],
    ['a scene diagonal of 1 gives the 0.3 minimum', 1, 0.3, 0.5975],
  ])('%s', (_case, diagonal, width, distance) => {
    const edge = diagonal / Math.sqrt(3);
    const scene = box([0, 0, 0], [edge, edge, edge]);
    const point = new Vector3(0.2, 1.1, -0.3);
    const cube = boneNeighbourhoodBox(point, scene);
    const size = cube.getSize(new Vector3());
    expect(size.x).toBeCloseTo(width, 12);
    expect(size.y).toBeCloseTo(width, 12);
    expect(size.z).toBeCloseTo(width, 12);
    expect(cube.getCenter(new Vector3()).distanceTo(point)).toBeLessThan(1e-12);
    expect(framingPlacement(cube, new Vector3(0, 0, 5), new Vector3(), 45).distance).toBeCloseTo(distance, 3);
  });
});
