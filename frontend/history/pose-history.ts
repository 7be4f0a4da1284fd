// The page's pose history: undo and redo of posing gestures, the one saved
// checkpoint, the pose baseline that smart poses compare with, and Reset Pose.
// In memory only; a reload starts empty.
import { boneControlsByUuid } from '../posing/bone-controls';
import { applyPose, resetAllBoneControls, resetBonesToRest } from '../posing/pose-application';
import { findModelRecordById, sceneState } from '../scene/scene-state';
import { pageElements } from '../shell/page-elements';
import { setStatus } from '../shell/status';
import { HistoryStacks } from './history-stacks';
import { dispatchHistoryShortcut } from './history-shortcut';
import { snapshotPose, snapshotsEqual, writeSnapshotValues, type PoseSnapshot } from './pose-snapshot';
import { syncPoseSliders } from './slider-sync';

const stacks = new HistoryStacks<PoseSnapshot>();
let poseCheckpoint: PoseSnapshot | null = null;
let poseBaseline: PoseSnapshot | null = null;
let sliderGestureSnapshot: PoseSnapshot | null = null;
let gizmoDragSnapshot: PoseSnapshot | null = null;
let restoringSnapshot = false;

/** Read-only views of the history state, for the smart poses and tests. */
export const poseHistoryState = {
  undoStack: stacks.undoStack as readonly PoseSnapshot[],
  redoStack: stacks.redoStack as readonly PoseSnapshot[],
  checkpoint: (): PoseSnapshot | null => poseCheckpoint,
  sliderGestureSnapshot: (): PoseSnapshot | null => sliderGestureSnapshot,
  isRestoring: (): boolean => restoringSnapshot,
};

/** The last saved or applied pose; null until the first save, smart pose or Reset Pose. */
export function getPoseBaseline(): PoseSnapshot | null {
  return poseBaseline;
}

export function setPoseBaseline(snapshot: PoseSnapshot | null): void {
  poseBaseline = snapshot;
}

/** A snapshot of the current pose; null when there is no model group. */
export function takePoseSnapshot(): PoseSnapshot | null {
  return snapshotPose(boneControlsByUuid, sceneState.modelGroup, sceneState.modelRecords);
}

export { snapshotsEqual };

/** Records one undo step from the state before a change, unless nothing changed since. */
export function recordHistoryStep(before: PoseSnapshot | null): void {
  if (restoringSnapshot || !before) return;
  if (snapshotsEqual(before, takePoseSnapshot())) return;
  stacks.record(before);
  updateHistoryButtons();
}

/** The state before a slider gesture; one pending snapshot serves every slider. */
export function beginSliderGesture(): void {
  if (restoringSnapshot || sliderGestureSnapshot) return;
  sliderGestureSnapshot = takePoseSnapshot();
}

/** Records the pending slider gesture as one step. */
export function endSliderGesture(): void {
  const before = sliderGestureSnapshot;
  if (!before) return;
  sliderGestureSnapshot = null;
  recordHistoryStep(before);
}

/**
 * A gizmo drag began: the pose before it, once however many gizmos report the
 * start. None while no model is loaded.
 */
export function beginGizmoDrag(): void {
  if (!gizmoDragSnapshot) gizmoDragSnapshot = takePoseSnapshot();
}

/** A gizmo drag ended: at most one undo step for the whole drag. */
export function endGizmoDrag(): void {
  const before = gizmoDragSnapshot;
  if (!before) return;
  recordHistoryStep(before);
  gizmoDragSnapshot = null;
}

/** Writes a snapshot back into the controls and models and re-applies the pose. */
function restorePoseSnapshot(snapshot: PoseSnapshot | null): void {
  const group = sceneState.modelGroup;
  if (!snapshot || !group) return;
  restoringSnapshot = true;
  try {
    writeSnapshotValues(snapshot, boneControlsByUuid, findModelRecordById, group);
    syncPoseSliders();
    applyPose();
    group.updateMatrixWorld(true);
  } finally {
    restoringSnapshot = false;
  }
}

export function undoPoseChange(): void {
  if (stacks.undoStack.length === 0) return;
  const current = takePoseSnapshot();
  if (!current) return;
  const entry = stacks.undo(current);
  restorePoseSnapshot(entry);
  updateHistoryButtons();
  setStatus('Undid the last pose change.');
}

export function redoPoseChange(): void {
  if (stacks.redoStack.length === 0) return;
  const current = takePoseSnapshot();
  if (!current) return;
  const entry = stacks.redo(current);
  restorePoseSnapshot(entry);
  updateHistoryButtons();
  setStatus('Redid the pose change.');
}

/** "Save Current Pose": the current pose becomes the checkpoint and the baseline; no undo step. */
export function savePoseCheckpoint(): void {
  const snapshot = takePoseSnapshot();
  poseCheckpoint = snapshot;
  if (snapshot) poseBaseline = snapshot;
  updateHistoryButtons();
  setStatus(snapshot ? 'Current pose saved as a temporary checkpoint.' : 'Load a model before saving a pose.');
}

/** "Restore Saved Pose": one undo step (none when nothing changed); the checkpoint stays. */
export function restorePoseCheckpoint(): void {
  const checkpoint = poseCheckpoint;
  if (!checkpoint) return;
  const before = takePoseSnapshot();
  restorePoseSnapshot(checkpoint);
  recordHistoryStep(before);
  setStatus('Restored the saved pose checkpoint.');
}

/**
 * Empties both stacks and the pending gestures; with true also the checkpoint.
 * The baseline stays. Gives the function that puts the stacks and the
 * checkpoint back as they were; the pending gestures stay forgotten.
 */
export function clearPoseHistory(clearCheckpoint = false): () => void {
  const putBackStacks = stacks.clear();
  const checkpoint = poseCheckpoint;
  sliderGestureSnapshot = null;
  gizmoDragSnapshot = null;
  if (clearCheckpoint === true) poseCheckpoint = null;
  updateHistoryButtons();
  return () => {
    putBackStacks();
    poseCheckpoint = checkpoint;
    updateHistoryButtons();
  };
}

export function updateHistoryButtons(): void {
  const { undoPoseButton, redoPoseButton, restorePoseButton, savePoseButton } = pageElements;
  if (undoPoseButton) undoPoseButton.disabled = stacks.undoStack.length === 0;
  if (redoPoseButton) redoPoseButton.disabled = stacks.redoStack.length === 0;
  if (restorePoseButton) restorePoseButton.disabled = poseCheckpoint === null;
  if (savePoseButton) savePoseButton.disabled = !sceneState.modelGroup;
}

/**
 * "Reset Pose": every bone to rest as one undo step; sizes, root transforms
 * and the checkpoint stay. The smart poses hear of it from the caller.
 */
export function resetPose(): void {
  const before = takePoseSnapshot();
  resetAllBoneControls();
  resetBonesToRest();
  applyPose();
  recordHistoryStep(before);
  const after = takePoseSnapshot();
  if (after) poseBaseline = after;
  setStatus('Pose reset. Use Undo or Ctrl+Z to restore the previous pose.');
}

/** The window's keydown: the shortcuts act exactly like the buttons. */
export function handleHistoryShortcut(event: KeyboardEvent): void {
  dispatchHistoryShortcut(event, { undo: undoPoseChange, redo: redoPoseChange });
}
