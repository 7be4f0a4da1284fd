// The few actions whose logic lives in the wiring itself: the move-all switch and
// the two ways out of the smart-pose warning that go on to apply the pose.
import type { ControlOperations } from './control-operations';
import { setStatus } from './status';

/** The move-all checkbox changed. */
export function toggleMoveAllBones(checkbox: HTMLInputElement, ops: ControlOperations): void {
  const enabled = checkbox.checked;
  ops.setMoveAllEnabled(enabled);
  ops.refreshMoveControls();
  const bone = ops.selectedBone();
  if (bone) {
    // Re-attaching picks the mode that fits the new setting; a ground turn stays one.
    const button = ops.selectedGizmoButton();
    if (ops.gizmoMode() === 'turn') ops.attachGizmo(bone, button, 'turn');
    else ops.attachGizmo(bone, button);
  }
  setStatus(
    enabled
      ? 'Move Tool enabled for all bones.'
      : 'Move Tool disabled for regular bones. Root bones remain movable.',
  );
}

function closeWarningThenApply(saveFirst: boolean, ops: ControlOperations): void {
  const poseId = ops.pendingSmartPoseId();
  ops.closeSmartPoseWarning();
  if (saveFirst) ops.savePoseCheckpoint();
  if (poseId !== null) ops.applySmartPose(poseId);
}

/** "Save Current Pose First". */
export function saveThenApplySmartPose(ops: ControlOperations): void {
  closeWarningThenApply(true, ops);
}

/** "Apply Anyway". */
export function applySmartPoseAnyway(ops: ControlOperations): void {
  closeWarningThenApply(false, ops);
}
