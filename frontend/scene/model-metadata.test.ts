import { describe, expect, it } from 'vitest';
import { Group, Object3D } from 'three';
import { copySmartPoses, findModelMetadata } from './model-metadata';

function counter(start = 1): () => number {
  let next = start;
  return () => next++;
}

describe('findModelMetadata', () => {
  it('prefers the root, else the first met depth first, parents before children', () => {
    const root = new Group();
    const first = new Object3D();
    const deep = new Object3D();
    const second = new Object3D();
    first.add(deep);
    root.add(first, second);
    deep.userData['quillmoor3d'] = { from: 'deep' };
    second.userData['quillmoor3d'] = { from: 'second' };
    expect(findModelMetadata(root)).toEqual({ from: 'deep' });
    first.userData['quillmoor3d'] = { from: 'first' };
    expect(findModelMetadata(root)).toEqual({ from: 'first' });
    root.userData['quillmoor3d'] = { from: 'root' };
    expect(findModelMetadata(root)).toEqual({ from: 'root' });
  });

  it('is null without metadata, and skips a null value', () => {
    const root = new Group();
    root.userData['quillmoor3d'] = null;
    expect(findModelMetadata(root)).toBeNull();
    expect(findModelMetadata(null)).toBeNull();
  });
});

describe('copySmartPoses', () => {
  it('numbers the poses from the counter, names unnamed ones "Smart Pose" and turns any other name into text', () => {
    const take = counter(7);
    const poses = copySmartPoses(
      {
        smartPoses: [
          { name: 'Wave', bones: [{ bone: 'Head', rx: 10 }] },
          { bones: [] },
          { name: '' },
          { name: 42 },
          { name: null },
          { name: false },
          { name: ['Sit', 'Down'] },
        ],
      },
      take,
    );
    expect(poses.map((pose) => [pose.id, pose.name])).toEqual([
      [7, 'Wave'],
      [8, 'Smart Pose'],
      [9, 'Smart Pose'],
      [10, '42'],
      [11, 'null'],
      [12, 'false'],
      [13, 'Sit,Down'],
    ]);
    expect(poses[2]!.bones).toEqual([]);
    expect(take()).toBe(14);
  });

  // Names as a parsed file gives them, and objects whose conversion to text fails.
  const throwing = (): never => {
    throw new Error('no text');
  };
  it.each<[string, unknown, string]>([
    ['an object', JSON.parse('{"a": 1}'), '[object Object]'],
    ['an object whose toString is a number', JSON.parse('{"toString": 1}'), '[object Object]'],
    ['an object whose toString and valueOf are numbers', JSON.parse('{"toString": 1, "valueOf": 1}'), '[object Object]'],
    ['an object whose toString is null', JSON.parse('{"toString": null}'), '[object Object]'],
    ['an object whose valueOf is a string', JSON.parse('{"valueOf": "x"}'), '[object Object]'],
    ['an object whose toString throws', { toString: throwing }, '[object Object]'],
    ['an object whose toString gives an object and valueOf throws', { toString: () => ({}), valueOf: throwing }, '[object Object]'],
    ['an object whose toString gives text', { toString: () => 'Run' }, 'Run'],
    ['a list holding an object without text', JSON.parse('[{"toString": 1}]'), '[object Array]'],
    ['an empty list', [], 'Smart Pose'],
    ['a nested list', [[1, 2], [3]], '1,2,3'],
    ['a number written with an exponent', 1e21, '1e+21'],
    ['true', true, 'true'],
  ])('lists a pose named by %s under a text name', (_, name, text) => {
    const poses = copySmartPoses({ smartPoses: [{ name, bones: [] }, { name: 'Next' }] }, counter());
    expect(poses.map((pose) => pose.name)).toEqual([text, 'Next']);
  });

  it.each([[{ smartPoses: 'Wave' }], [{ smartPoses: { name: 'Wave' } }], [{}], [null], ['text']])(
    'gives no poses for metadata %j',
    (metadata) => {
      expect(copySmartPoses(metadata, counter())).toEqual([]);
    },
  );

  it('copies each bone entry with all its keys, one level deep', () => {
    const quaternion = [0, 0, 0, 1];
    const entry = { bone: 'Head', uuid: 'u-1', rx: 10, hasGizmoQuaternion: true, gizmoQuaternion: quaternion, extra: 'kept' };
    const metadata = { smartPoses: [{ name: 'Nod', bones: [entry] }] };
    const [pose] = copySmartPoses(metadata, counter());
    expect(pose!.bones).toEqual([entry]);
    const copy = pose!.bones[0] as typeof entry;
    expect(copy).not.toBe(entry);
    entry.rx = 99;
    expect(copy.rx).toBe(10);
    expect(copy.gizmoQuaternion).toBe(quaternion);
  });

  it('keeps bone entries that are not objects, so that they count, and reads a pose that is not an object as an empty one', () => {
    const list = ['x'];
    const poses = copySmartPoses({ smartPoses: [{ name: 'Odd', bones: [null, 3, 'Head', list, { bone: 'Head' }] }, null] }, counter());
    expect(poses[0]!.bones).toEqual([null, 3, 'Head', ['x'], { bone: 'Head' }]);
    expect(poses[0]!.bones[3]).not.toBe(list);
    expect(poses[1]).toEqual({ id: 2, name: 'Smart Pose', bones: [] });
  });
});
