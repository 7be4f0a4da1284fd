import { Group, Quaternion } from 'three';
import { describe, expect, it } from 'vitest';
import { createBoneControl, type BoneControl } from '../posing/bone-controls';
import { snapshotPose, snapshotsEqual, writeSnapshotValues, type SnapshotModel } from './pose-snapshot';

function scene() {
  const group = new Group();
  const rootA = new Group();
  const rootB = new Group();
  group.add(rootA, rootB);
  const models: SnapshotModel[] = [
    { id: 1, object: rootA, modelScale: 1 },
    { id: 2, object: rootB, modelScale: 1 },
  ];
  const controls = new Map<string, BoneControl>([
    ['bone-a', createBoneControl()],
    ['bone-b', createBoneControl()],
  ]);
  const take = () => snapshotPose(controls, group, models)!;
  const findModel = (id: number) => models.find((m) => m.id === id) ?? null;
  return { group, rootA, rootB, models, controls, take, findModel };
}

describe('snapshotPose', () => {
  it('is null without a model group', () => {
    expect(snapshotPose(new Map(), null, [])).toBeNull();
  });

  it('copies the controls in map order, the scene scale and each model, as plain data', () => {
    const { controls, take, rootB, group, models } = scene();
    Object.assign(controls.get('bone-b')!, { rx: 12.5, sz: 2, hasGizmoQuaternion: true });
    controls.get('bone-b')!.gizmoQuaternion.set(0, 0, 0.6, 0.8);
    rootB.position.set(1, 0, -2);
    rootB.scale.setScalar(0.5);
    models[1]!.modelScale = 0;
    group.scale.setScalar(2);
    const snapshot = take();
    expect(Object.keys(snapshot)).toEqual(['bones', 'sceneScale', 'models']);
    expect(Object.keys(snapshot.bones)).toEqual(['bone-a', 'bone-b']);
    expect(snapshot.bones['bone-b']).toEqual({
      tx: 0, ty: 0, tz: 0, rx: 12.5, ry: 0, rz: 0, sx: 1, sy: 1, sz: 2,
      hasGizmoQuaternion: true, gizmoQuaternion: [0, 0, 0.6, 0.8],
    });
    expect(snapshot.sceneScale).toEqual([2, 2, 2]);
    expect(snapshot.models[1]).toEqual({ id: 2, position: [1, 0, -2], quaternion: [0, 0, 0, 1], scale: [0.5, 0.5, 0.5], modelScale: 0.5 });
    expect(JSON.parse(JSON.stringify(snapshot))).toEqual(snapshot);

    // Later changes do not reach a snapshot already taken.
    controls.get('bone-b')!.rx = 99;
    controls.get('bone-b')!.gizmoQuaternion.identity();
    rootB.position.x = 7;
    expect(snapshot.bones['bone-b']!.rx).toBe(12.5);
    expect(snapshot.bones['bone-b']!.gizmoQuaternion).toEqual([0, 0, 0.6, 0.8]);
    expect(snapshot.models[1]!.position[0]).toBe(1);
  });
});

describe('snapshotsEqual', () => {
  it('compares nulls and values', () => {
    const { take } = scene();
    const a = take();
    expect(snapshotsEqual(null, null)).toBe(true);
    expect(snapshotsEqual(undefined, null)).toBe(true);
    expect(snapshotsEqual(a, null)).toBe(false);
    expect(snapshotsEqual(null, a)).toBe(false);
    expect(snapshotsEqual(a, a)).toBe(true);
    expect(snapshotsEqual(a, take())).toBe(true);
  });

  it.each([
    ['a moved value', (s: ReturnType<typeof scene>) => (s.controls.get('bone-a')!.tx = 0.01), false],
    ['a value moved away and back', (s: ReturnType<typeof scene>) => {
      s.controls.get('bone-a')!.sx = 1.7;
      s.controls.get('bone-a')!.sx = 1;
    }, true],
    ['negative zero', (s: ReturnType<typeof scene>) => (s.controls.get('bone-a')!.rx = -0), true],
    ['the gizmo flag alone', (s: ReturnType<typeof scene>) => (s.controls.get('bone-a')!.hasGizmoQuaternion = true), false],
    ['a model moved', (s: ReturnType<typeof scene>) => s.rootA.position.set(0, 0.5, 0), false],
    ['the model group moved (grounding is no pose change)', (s: ReturnType<typeof scene>) => s.group.position.set(0, 3, 1), true],
    ['a model added', (s: ReturnType<typeof scene>) => s.models.push({ id: 3, object: new Group(), modelScale: 1 }), false],
    ['a bone removed', (s: ReturnType<typeof scene>) => s.controls.delete('bone-b'), false],
    ['the same bones in another order', (s: ReturnType<typeof scene>) => {
      const b = s.controls.get('bone-a')!;
      s.controls.delete('bone-a');
      s.controls.set('bone-a', b);
    }, false],
  ])('%s: equal %s', (_case, change, equal) => {
    const s = scene();
    const before = s.take();
    change(s);
    expect(snapshotsEqual(before, s.take())).toBe(equal);
  });
});

describe('writeSnapshotValues', () => {
  it('writes bones and models back, skipping bones without a control and removed models', () => {
    const { controls, take, rootA, group, models, findModel } = scene();
    Object.assign(controls.get('bone-a')!, { tx: 0.3, ry: -45, sy: 1.2 });
    rootA.position.set(2, 0, 0);
    rootA.quaternion.set(0, 1, 0, 0);
    models[0]!.modelScale = 2;
    rootA.scale.setScalar(2);
    group.scale.setScalar(3);
    const saved = take();

    Object.assign(controls.get('bone-a')!, { tx: 0, ry: 10, sy: 1 });
    rootA.position.set(0, 0, 0);
    rootA.quaternion.identity();
    rootA.scale.setScalar(1);
    models[0]!.modelScale = 1;
    group.scale.setScalar(1);
    controls.delete('bone-b');
    controls.set('bone-new', { ...createBoneControl(), rx: 5 });
    models.splice(1, 1, { id: 9, object: new Group(), modelScale: 1 });
    models[1]!.object!.position.set(4, 4, 4);

    writeSnapshotValues(saved, controls, findModel, group);
    expect(controls.get('bone-a')).toMatchObject({ tx: 0.3, ry: -45, sy: 1.2, hasGizmoQuaternion: false });
    expect(controls.get('bone-new')!.rx).toBe(5);
    expect(controls.has('bone-b')).toBe(false);
    expect(rootA.position.toArray()).toEqual([2, 0, 0]);
    expect(rootA.quaternion.toArray()).toEqual([0, 1, 0, 0]);
    expect(models[0]!.modelScale).toBe(2);
    expect(models[1]!.object!.position.toArray()).toEqual([4, 4, 4]);
    expect(group.scale.toArray()).toEqual([3, 3, 3]);
    expect(snapshotsEqual(saved, snapshotPose(new Map([['bone-a', controls.get('bone-a')!]]), group, [models[0]!]))).toBe(false);
  });

  it('fills missing values with the defaults and normalises the quaternion', () => {
    const { controls, group, findModel, rootA, models } = scene();
    const control = controls.get('bone-a')!;
    Object.assign(control, { tx: 1, rx: 1, sx: 2, hasGizmoQuaternion: true });
    (control as { gizmoQuaternion: Quaternion | undefined }).gizmoQuaternion = undefined;
    rootA.position.set(5, 5, 5);
    rootA.scale.setScalar(0.4);
    models[0]!.modelScale = 0.4;
    const sparse = {
      bones: { 'bone-a': { gizmoQuaternion: [0, 0, 2, 0] } },
      models: [{ id: 1, scale: [0.7, 0.7, 0.7] }],
    } as never;
    writeSnapshotValues(sparse, controls, findModel, group);
    expect(control).toMatchObject({ tx: 0, rx: 0, sx: 1, hasGizmoQuaternion: false });
    expect(control.gizmoQuaternion.toArray()).toEqual([0, 0, 1, 0]);
    expect(rootA.position.toArray()).toEqual([0, 0, 0]);
    expect(models[0]!.modelScale).toBe(0.7);
    expect(group.scale.toArray()).toEqual([1, 1, 1]);
  });
});
