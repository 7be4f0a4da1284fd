import { describe, expect, it } from 'vitest';
import { Box3, BoxGeometry, Group, Mesh, Object3D, Vector3 } from 'three';
import { drawnWorldBox } from './drawn-bounds';
import { centerOnFloor, centringCameraPlacement, groundModel } from './scene-placement';

/** A box mesh spanning min..max in its parent's space. */
function boxMesh(min: [number, number, number], max: [number, number, number]): Mesh {
  const size = new Vector3(...max).sub(new Vector3(...min));
  const mesh = new Mesh(new BoxGeometry(size.x, size.y, size.z));
  mesh.position.copy(new Vector3(...min).add(new Vector3(...max)).multiplyScalar(0.5));
  return mesh;
}

function modelWith(mesh: Mesh): Group {
  const root = new Group();
  root.add(mesh);
  return root;
}

const lowest = (object: Object3D) => drawnWorldBox(object).min.y;

describe('groundModel', () => {
  it.each([0.5, 1, 2])('sets a model inside a model group of scene size %s on the floor', (size) => {
    const group = new Group();
    group.scale.setScalar(size);
    group.position.set(0.3, 0.7, -0.2);
    const sunk = modelWith(boxMesh([-0.5, -0.5, -0.5], [0.5, 1.5, 0.5]));
    const floating = modelWith(boxMesh([-0.2, 2, -0.2], [0.2, 3, 0.2]));
    floating.position.x = 2;
    group.add(sunk, floating);
    for (const model of [sunk, floating]) {
      const before = model.position.clone();
      groundModel(model);
      expect(lowest(model)).toBeCloseTo(0, 6);
      // Straight up or down: x and z stay.
      expect([model.position.x, model.position.z]).toEqual([before.x, before.z]);
    }
  });

  it('sets a resized model back on the floor at scene size 2, not 0.5 above it', () => {
    const group = new Group();
    const model = modelWith(boxMesh([-0.5, -0.25, -0.5], [0.5, 1, 0.5]));
    group.add(model);
    group.scale.setScalar(2);
    groundModel(group);
    // Doubling the model about its origin brings its lowest point to 0.5 below the floor.
    model.scale.setScalar(2);
    expect(lowest(model)).toBeCloseTo(-0.5, 6);
    groundModel(model);
    expect(lowest(model)).toBeCloseTo(0, 6);
  });

  it('lifts or lowers the model group by its distance to the floor', () => {
    const below = modelWith(boxMesh([-0.1, -0.3, -0.1], [0.1, 1.7, 0.1]));
    groundModel(below);
    expect(below.position.y).toBeCloseTo(0.3, 6);
    const above = modelWith(boxMesh([-0.1, 0.3, -0.1], [0.1, 1.7, 0.1]));
    groundModel(above);
    expect(above.position.y).toBeCloseTo(-0.3, 6);
  });

  it('leaves an object without geometry where it is', () => {
    const empty = new Group();
    empty.position.set(1, 2, 3);
    groundModel(empty);
    groundModel(null);
    expect(empty.position.toArray()).toEqual([1, 2, 3]);
  });
});

describe('centring', () => {
  it('moves a scene spanning x 2..4 to -1..1 and onto the floor', () => {
    const group = new Group();
    group.add(modelWith(boxMesh([2, 1, -3], [4, 2, -1])));
    const box = centerOnFloor(group) as Box3;
    expect(group.position.x).toBeCloseTo(-3, 6);
    expect(box.min.x).toBeCloseTo(-1, 6);
    expect(box.max.x).toBeCloseTo(1, 6);
    expect(box.min.z).toBeCloseTo(-1, 6);
    expect(box.min.y).toBeCloseTo(0, 6);
  });

  it('does nothing for a group without geometry', () => {
    const group = new Group();
    group.add(new Group());
    expect(centerOnFloor(group)).toBeNull();
    expect(group.position.toArray()).toEqual([0, 0, 0]);
  });

  it.each([
    // size, camera position, orbit target height
    [[1, 2, 0.5], [0, 1.3, 4.8284], 0.7],
    [[0.05, 0.02, 0.03], [0, 0.065, 0.2414], 0.1],
    [[3, 1, 6], [0, 3.9, 14.4853], 0.35],
  ])('places the camera for a box of size %j at %j, looking at height %s', (size, position, target) => {
    const placement = centringCameraPlacement(new Vector3(...size), 45);
    placement.position.toArray().forEach((value, axis) => expect(value).toBeCloseTo(position[axis]!, 4));
    expect(placement.target.toArray()).toEqual([0, expect.closeTo(target, 9), 0]);
  });
});
