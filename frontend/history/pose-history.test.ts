// The history's rules over a small scene in Node: one model with a two-bone rig.
import { Bone, Group } from 'three';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { boneControlsByUuid, carryOverBoneControls } from '../posing/bone-controls';
import { clearRestPose, captureRestPose } from '../rig/rest-pose';
import { setSceneRig, type SceneRig } from '../rig/scene-rig';
import { sceneState } from '../scene/scene-state';
import type { ModelRecord } from '../scene/model-types';
import {
  beginGizmoDrag,
  beginSliderGesture,
  clearPoseHistory,
  endGizmoDrag,
  endSliderGesture,
  getPoseBaseline,
  poseHistoryState,
  recordHistoryStep,
  redoPoseChange,
  resetPose,
  restorePoseCheckpoint,
  savePoseCheckpoint,
  snapshotsEqual,
  takePoseSnapshot,
  undoPoseChange,
} from './pose-history';

const statuses: string[] = [];
vi.mock('../shell/status', () => ({ setStatus: (text: string) => statuses.push(text) }));

let root: Bone;
let arm: Bone;
let record: ModelRecord;
let rigUpdates = 0;

beforeEach(() => {
  const group = new Group();
  const modelRoot = new Group();
  group.add(modelRoot);
  root = new Bone();
  root.name = 'Root';
  arm = new Bone();
  arm.name = 'Upper_Arm_L';
  arm.position.set(0, 1, 0);
  root.add(arm);
  modelRoot.add(root);
  record = {
    id: 1, fileName: 'a.glb', displayName: 'A', object: modelRoot, modelScale: 1,
    meshes: [], bones: [root, arm], boneUuids: new Set([root.uuid, arm.uuid]), smartPoses: [],
  };
  sceneState.modelGroup = group;
  sceneState.modelRecords = [record];
  const rig: SceneRig = { bones: [root, arm], skeletons: [], nativeRigs: [], update: () => void rigUpdates++ };
  setSceneRig(rig);
  captureRestPose(rig);
  carryOverBoneControls(boneControlsByUuid, [arm, root]);
  clearPoseHistory(true);
  statuses.length = 0;
  rigUpdates = 0;
});

afterEach(() => {
  endSliderGesture();
  sceneState.modelGroup = null;
  sceneState.modelRecords = [];
  setSceneRig(null);
  clearRestPose();
  boneControlsByUuid.clear();
});

const armControl = () => boneControlsByUuid.get(arm.uuid)!;

/** A slider drag as the page sends it: press, inputs, release. */
function drag(field: 'rx' | 'sx' | 'tx', ...values: number[]): void {
  beginSliderGesture();
  beginSliderGesture(); // the focusin that follows the press
  for (const value of values) armControl()[field] = value;
  endSliderGesture();
}

describe('gestures', () => {
  it('records one step per slider drag, holding the state from before the press', () => {
    drag('rx', 10, 20, 30);
    expect(poseHistoryState.undoStack).toHaveLength(1);
    expect(poseHistoryState.undoStack[0]!.bones[arm.uuid]!.rx).toBe(0);
  });

  it('records nothing for a drag that ends where it began, and keeps the redo stack', () => {
    drag('sx', 1.4);
    undoPoseChange();
    expect(poseHistoryState.redoStack).toHaveLength(1);
    drag('sx', 1.7, 1.2, 1);
    expect(poseHistoryState.undoStack).toHaveLength(0);
    expect(poseHistoryState.redoStack).toHaveLength(1);
  });

  it('keeps a focus-only gesture pending until the next change of any slider', () => {
    beginSliderGesture(); // focus, no change
    armControl().rx = 15;
    beginSliderGesture(); // another slider pressed: the older snapshot stays
    armControl().tx = 0.5;
    endSliderGesture();
    expect(poseHistoryState.undoStack).toHaveLength(1);
    undoPoseChange();
    expect(armControl()).toMatchObject({ rx: 0, tx: 0 });
  });

  it('records a gizmo drag as one step, however many gizmos report its start and end', () => {
    beginGizmoDrag();
    armControl().rx = 10;
    beginGizmoDrag(); // the other gizmo
    armControl().rx = 20;
    endGizmoDrag();
    endGizmoDrag();
    expect(poseHistoryState.undoStack).toHaveLength(1);
    expect(poseHistoryState.undoStack[0]!.bones[arm.uuid]!.rx).toBe(0);
  });

  it('records nothing for a gizmo drag that changed nothing, or while no model is loaded', () => {
    beginGizmoDrag();
    endGizmoDrag();
    sceneState.modelGroup = null;
    beginGizmoDrag();
    endGizmoDrag();
    expect(poseHistoryState.undoStack).toHaveLength(0);
  });

  it('forgets a gizmo drag under way when the history is cleared', () => {
    beginGizmoDrag();
    armControl().rx = 10;
    clearPoseHistory();
    endGizmoDrag();
    expect(poseHistoryState.undoStack).toHaveLength(0);
  });

  it('records nothing without a snapshot', () => {
    recordHistoryStep(null);
    endSliderGesture();
    expect(poseHistoryState.undoStack).toHaveLength(0);
  });
});

describe('undo and redo', () => {
  it('restore the controls, re-apply the pose and write the status', () => {
    drag('rx', 40);
    undoPoseChange();
    expect(armControl().rx).toBe(0);
    expect(arm.quaternion.toArray()).toEqual([0, 0, 0, 1]);
    expect(rigUpdates).toBe(1);
    redoPoseChange();
    expect(armControl().rx).toBe(40);
    expect(arm.quaternion.x).toBeCloseTo(Math.sin((40 * Math.PI) / 360), 12);
    expect(statuses).toEqual(['Undid the last pose change.', 'Redid the pose change.']);
  });

  it('move one entry per press without comparing states, and do nothing on an empty stack', () => {
    undoPoseChange();
    redoPoseChange();
    expect(statuses).toEqual([]);
    drag('tx', 0.1);
    drag('tx', 0.2);
    undoPoseChange();
    undoPoseChange();
    expect(armControl().tx).toBe(0);
    expect(poseHistoryState.redoStack).toHaveLength(2);
    drag('tx', 0.9);
    expect(poseHistoryState.redoStack).toHaveLength(0);
  });

  it('revert model sizes and the scene scale but not the model group position', () => {
    const group = sceneState.modelGroup!;
    const before = takePoseSnapshot();
    group.scale.setScalar(2);
    group.position.y = 0.7;
    record.modelScale = 1.5;
    record.object.scale.setScalar(1.5);
    recordHistoryStep(before);
    undoPoseChange();
    expect(group.scale.x).toBe(1);
    expect(group.position.y).toBe(0.7);
    expect(record.modelScale).toBe(1);
    expect(record.object.scale.x).toBe(1);
  });

  it('records no steps while a snapshot is being written back', () => {
    drag('rx', 20);
    const originalApply = sceneState.modelGroup!.updateMatrixWorld.bind(sceneState.modelGroup!);
    sceneState.modelGroup!.updateMatrixWorld = (force?: boolean) => {
      recordHistoryStep(takePoseSnapshot()!);
      beginSliderGesture();
      originalApply(force);
    };
    undoPoseChange();
    expect(poseHistoryState.sliderGestureSnapshot()).toBeNull();
    expect(poseHistoryState.undoStack).toHaveLength(0);
    expect(poseHistoryState.isRestoring()).toBe(false);
  });
});

describe('checkpoint, clearing and Reset Pose', () => {
  it('saves without a step, restores as one step and keeps the checkpoint', () => {
    armControl().rx = 25;
    savePoseCheckpoint();
    expect(poseHistoryState.undoStack).toHaveLength(0);
    expect(snapshotsEqual(getPoseBaseline(), poseHistoryState.checkpoint())).toBe(true);
    armControl().rx = 60;
    restorePoseCheckpoint();
    expect(armControl().rx).toBe(25);
    expect(poseHistoryState.undoStack).toHaveLength(1);
    restorePoseCheckpoint(); // already there: no step, the same status
    expect(poseHistoryState.undoStack).toHaveLength(1);
    expect(poseHistoryState.checkpoint()).not.toBeNull();
    expect(statuses).toEqual([
      'Current pose saved as a temporary checkpoint.',
      'Restored the saved pose checkpoint.',
      'Restored the saved pose checkpoint.',
    ]);
  });

  it('refuses to save without a model group', () => {
    sceneState.modelGroup = null;
    savePoseCheckpoint();
    expect(poseHistoryState.checkpoint()).toBeNull();
    expect(statuses).toEqual(['Load a model before saving a pose.']);
  });

  it('clears the stacks and pending gestures, and the checkpoint only when asked', () => {
    savePoseCheckpoint();
    drag('rx', 5);
    beginSliderGesture();
    clearPoseHistory();
    expect(poseHistoryState.undoStack).toHaveLength(0);
    expect(poseHistoryState.sliderGestureSnapshot()).toBeNull();
    expect(poseHistoryState.checkpoint()).not.toBeNull();
    clearPoseHistory(true);
    expect(poseHistoryState.checkpoint()).toBeNull();
    expect(getPoseBaseline()).not.toBeNull();
  });

  it('puts the stacks and the checkpoint back as they were, and leaves the gestures forgotten', () => {
    savePoseCheckpoint();
    drag('rx', 5);
    drag('rx', 15);
    undoPoseChange();
    const held = () => ({ undo: [...poseHistoryState.undoStack], redo: [...poseHistoryState.redoStack], checkpoint: poseHistoryState.checkpoint() });
    const before = held();
    beginSliderGesture();
    const putBack = clearPoseHistory(true);
    putBack();
    expect(held()).toEqual(before);
    expect(held().undo[0]).toBe(before.undo[0]);
    expect(poseHistoryState.sliderGestureSnapshot()).toBeNull();
    undoPoseChange();
    expect(armControl().rx).toBe(0);
  });

  it('restores a checkpoint from before a model was added onto the bones it knows', () => {
    armControl().rx = 10;
    savePoseCheckpoint();
    const extra = new Bone();
    carryOverBoneControls(boneControlsByUuid, [arm, extra, root]);
    boneControlsByUuid.get(extra.uuid)!.ry = 33;
    armControl().rx = 70;
    restorePoseCheckpoint();
    expect(armControl().rx).toBe(10);
    expect(boneControlsByUuid.get(extra.uuid)!.ry).toBe(33);
  });

  it('resets every bone, root bones included, as one step and renews the baseline', () => {
    Object.assign(boneControlsByUuid.get(root.uuid)!, { tx: 0.5 });
    Object.assign(armControl(), { rx: 30, sx: 1.5 });
    record.object.position.x = 3;
    resetPose();
    expect(armControl()).toMatchObject({ rx: 0, sx: 1 });
    expect(root.position.x).toBe(0);
    expect(record.object.position.x).toBe(3);
    expect(poseHistoryState.undoStack).toHaveLength(1);
    const baseline = getPoseBaseline();
    expect(snapshotsEqual(baseline, takePoseSnapshot())).toBe(true);

    resetPose(); // already at rest: no step, yet a new baseline and the status
    expect(poseHistoryState.undoStack).toHaveLength(1);
    expect(getPoseBaseline()).not.toBe(baseline);
    expect(statuses).toEqual([
      'Pose reset. Use Undo or Ctrl+Z to restore the previous pose.',
      'Pose reset. Use Undo or Ctrl+Z to restore the previous pose.',
    ]);
    undoPoseChange();
    expect(armControl().rx).toBe(30);
  });
});
