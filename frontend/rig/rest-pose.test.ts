import { beforeEach, describe, expect, it } from 'vitest';
import { Bone, Group, Skeleton, SkinnedMesh, BufferGeometry, Texture } from 'three';
import { readFixtureText } from '../../tests/support/model-loaders';
import { buildQM3DModel } from './native-rig';
import { clearSceneNativeRigs } from './native-rig-registry';
import { captureRestPose, clearRestPose, forgetRestPose, pageRestPose, restPositions, restQuaternions, restRotations, restScales } from './rest-pose';
import { buildSceneRig, setSceneRig } from './scene-rig';

const env = { prettifyFileName: (name: string) => name, createTexture: () => new Texture(), log: () => {} };

beforeEach(() => {
  clearSceneNativeRigs();
  clearRestPose();
  setSceneRig(null);
});

describe('captureRestPose', () => {
  it('does nothing without a scene rig', () => {
    captureRestPose();
    expect(restQuaternions.size).toBe(0);
  });

  it('records copies once per bone, so a later add keeps the first model at its load-time transform', () => {
    const group = new Group();
    const first = buildQM3DModel(JSON.parse(readFixtureText('figure.qm3d')), 'a.qm3d', env);
    group.add(first);
    setSceneRig(buildSceneRig(group));
    captureRestPose();
    const head = first.getObjectByName('Head') as Bone;
    const loaded = { rotation: head.rotation.clone(), position: head.position.clone() };
    expect(restRotations.get(head.uuid)).not.toBe(head.rotation);
    expect(restRotations.get(head.uuid)!.order).toBe(head.rotation.order);

    // The first model is posed when a second one, skinned by three, is added.
    head.rotation.set(0.3, 0.2, 0.1);
    head.position.x += 1;
    const bone = new Bone();
    bone.position.set(0, 2, 0);
    const mesh = new SkinnedMesh(new BufferGeometry());
    mesh.bind(new Skeleton([bone]));
    group.add(bone, mesh);
    setSceneRig(buildSceneRig(group));
    captureRestPose();

    expect(restRotations.get(head.uuid)!.equals(loaded.rotation)).toBe(true);
    expect(restPositions.get(head.uuid)!.equals(loaded.position)).toBe(true);
    expect(restPositions.get(bone.uuid)!.toArray()).toEqual([0, 2, 0]);
    expect([restRotations.size, restQuaternions.size, restPositions.size, restScales.size]).toEqual([11, 11, 11, 11]);
  });

  it('forgets the records of removed bones and empties on clear', () => {
    const rig = buildSceneRig(buildQM3DModel(JSON.parse(readFixtureText('figure.qm3d')), 'a.qm3d', env))!;
    captureRestPose(rig, pageRestPose);
    forgetRestPose(rig.bones.slice(0, 4).map((b) => b.uuid));
    expect([restRotations.size, restQuaternions.size, restPositions.size, restScales.size]).toEqual([6, 6, 6, 6]);
    clearRestPose();
    expect(restScales.size).toBe(0);
  });
});
