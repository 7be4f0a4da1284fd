// The smart-pose actions over a small scene in Node (no page elements): one
// model with a root and two posable bones, and one control-less helper.
import { Bone, Group } from 'three';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { boneControlsByUuid, carryOverBoneControls } from '../posing/bone-controls';
import { captureRestPose, clearRestPose } from '../rig/rest-pose';
import { setSceneRig, type SceneRig } from '../rig/scene-rig';
import { sceneState } from '../scene/scene-state';
import type { ModelRecord } from '../scene/model-types';
import { clearPoseHistory, getPoseBaseline, poseHistoryState, setPoseBaseline, undoPoseChange } from '../history/pose-history';
import {
  applySmartPose,
  blendSmartPose,
  chooseSmartPose,
  clearSmartPose,
  closeSmartPoseWarning,
  hasUnsavedPoseChanges,
  showSmartPosesOf,
  smartPoseModelAdded,
  smartPoseModelRemoved,
  smartPosesAfterPoseReset,
  smartPosesCleared,
  smartPoseState,
} from './smart-poses';

vi.mock('../shell/status', () => ({ setStatus: () => undefined }));

let root: Bone;
let arm: Bone;
let head: Bone;
let record: ModelRecord;

function makeBone(name: string, parent?: Bone): Bone {
  const bone = new Bone();
  bone.name = name;
  parent?.add(bone);
  return bone;
}

beforeEach(() => {
  const group = new Group();
  const modelRoot = new Group();
  modelRoot.userData['quillmoorModelRecordId'] = 1;
  group.add(modelRoot);
  root = makeBone('Root');
  arm = makeBone('Upper_Arm_L', root);
  head = makeBone('Head', root);
  const helper = makeBone('_ik', root);
  modelRoot.add(root);
  record = {
    id: 1, fileName: 'a.qm3d', displayName: 'A', object: modelRoot, modelScale: 1, meshes: [],
    bones: [root, arm, head, helper], boneUuids: new Set([root.uuid, arm.uuid, head.uuid, helper.uuid]),
    smartPoses: [
      { id: 11, name: 'Wave', bones: [{ bone: 'Upper_Arm_L', rx: 40, sx: 2 }, { bone: 'Root', tz: 0.5 }, { bone: '_ik', rx: 9 }] },
      { id: 12, name: 'Nod', bones: [{ uuid: head.uuid, rx: '150' }] },
    ],
  };
  sceneState.modelGroup = group;
  sceneState.modelRecords = [record];
  const rig: SceneRig = { bones: [root, arm, head, helper], skeletons: [], nativeRigs: [], update: () => undefined };
  setSceneRig(rig);
  captureRestPose(rig);
  carryOverBoneControls(boneControlsByUuid, [arm, head, root]);
  clearPoseHistory(true);
  setPoseBaseline(null);
  smartPosesCleared();
  closeSmartPoseWarning();
});

afterEach(() => {
  sceneState.modelGroup = null;
  sceneState.modelRecords = [];
  setSceneRig(null);
  clearRestPose();
  boneControlsByUuid.clear();
});

const control = (bone: Bone) => boneControlsByUuid.get(bone.uuid)!;
const undoDepth = () => poseHistoryState.undoStack.length;

describe('applying a smart pose', () => {
  it('sets the pose in full as one undo step, never on root bones, and makes it the baseline', () => {
    control(root).ty = 0.2;
    applySmartPose(11);
    expect(control(arm)).toMatchObject({ rx: 40, sx: 2 });
    expect(control(root)).toMatchObject({ tz: 0, ty: 0.2 });
    expect(arm.rotation.x).toBeCloseTo((40 * Math.PI) / 180, 6);
    expect(undoDepth()).toBe(1);
    expect(smartPoseState.selectedSmartPoseId()).toBe(11);
    expect(hasUnsavedPoseChanges()).toBe(false);
    applySmartPose(11);
    expect(undoDepth()).toBe(1);
    undoPoseChange();
    expect(control(arm).rx).toBe(0);
    expect(smartPoseState.selectedSmartPoseId()).toBe(11);
  });

  it('finds a bone by uuid and applies values beyond the slider range in full', () => {
    applySmartPose(12);
    expect(control(head).rx).toBe(150);
  });

  it('ignores an id that is not among the active model\'s poses', () => {
    applySmartPose(99);
    chooseSmartPose(99);
    expect(undoDepth()).toBe(0);
    expect(smartPoseState.pendingSmartPoseId()).toBeNull();
  });
});

describe('choosing a pose', () => {
  it('applies at once while there is no baseline, even after manual changes', () => {
    control(head).ry = 30;
    chooseSmartPose(11);
    expect(smartPoseState.pendingSmartPoseId()).toBeNull();
    expect(control(arm).rx).toBe(40);
    expect(control(head).ry).toBe(0);
  });

  it('waits behind the warning once the pose differs from the baseline (a blend counts)', () => {
    applySmartPose(11);
    blendSmartPose(record, record.smartPoses[0]!, 0.5);
    expect(control(arm)).toMatchObject({ rx: 20, sx: 1.5 });
    chooseSmartPose(12);
    expect(smartPoseState.pendingSmartPoseId()).toBe(12);
    expect(control(head).rx).toBe(0);
    closeSmartPoseWarning();
    expect(smartPoseState.pendingSmartPoseId()).toBeNull();
  });
});

describe('clearing the smart pose', () => {
  it('returns every non-root bone of the model to rest as one step and sets the baseline', () => {
    applySmartPose(11);
    control(head).rz = 12;
    control(root).tx = 0.3;
    clearSmartPose();
    expect(control(arm)).toMatchObject({ rx: 0, sx: 1 });
    expect(control(head).rz).toBe(0);
    expect(control(root).tx).toBe(0.3);
    expect(smartPoseState.selectedSmartPoseId()).toBeNull();
    expect(undoDepth()).toBe(2);
    expect(getPoseBaseline()).not.toBeNull();
    expect(hasUnsavedPoseChanges()).toBe(false);
  });
});

describe('the active model and the selected pose', () => {
  const other = (id: number, poses: number): ModelRecord => ({
    ...record, id, displayName: `M${id}`, smartPoses: record.smartPoses.slice(0, poses),
  });

  it('a model with poses becomes active when added; the add can be taken back', () => {
    showSmartPosesOf(record);
    const undoPlain = smartPoseModelAdded(other(2, 0));
    expect(smartPoseState.activeSmartPoseModelId()).toBe(1);
    const undoPosed = smartPoseModelAdded(other(3, 1));
    expect(smartPoseState.activeSmartPoseModelId()).toBe(3);
    undoPosed();
    expect(smartPoseState.activeSmartPoseModelId()).toBe(1);
    undoPlain();
    expect(smartPoseState.activeSmartPoseModelId()).toBe(1);
  });

  // Remaining models as [id, number of poses].
  it.each([
    ['the active model: the first remaining one with poses', 3, [[2, 0], [4, 1]], 4, null],
    ['the active model, none with poses left', 3, [[2, 0]], null, null],
    ['another model: nothing changes', 2, [[3, 1]], 3, 11],
  ] as const)('removing %s', (_name, removedId, remaining, active, selected) => {
    showSmartPosesOf(other(3, 1));
    sceneState.modelRecords = [other(3, 1)];
    applySmartPose(11);
    sceneState.modelRecords = remaining.map(([id, poses]) => other(id, poses));
    smartPoseModelRemoved(other(removedId, 1));
    expect([smartPoseState.activeSmartPoseModelId(), smartPoseState.selectedSmartPoseId()]).toEqual([active, selected]);
  });

  it.each([
    ['the gizmo going to a bone of a model', () => showSmartPosesOf(record), 1],
    ['Reset Pose', () => smartPosesAfterPoseReset(), 1],
    ['Clear All', () => smartPosesCleared(), null],
  ])('%s leaves no pose selected', (_name, happen, active) => {
    applySmartPose(11);
    expect(smartPoseState.selectedSmartPoseId()).toBe(11);
    happen();
    expect([smartPoseState.activeSmartPoseModelId(), smartPoseState.selectedSmartPoseId()]).toEqual([active, null]);
  });
});
