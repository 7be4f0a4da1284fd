// The few actions whose logic lives in the wiring itself: the move-all switch and
// the two ways out of the smart-pose warning that go on to apply the pose.
import { setStatus } from './status';
import { shellOperations, shellState } from './shell-operations';

/** The move-all checkbox changed. */
export function toggleMoveAllBones(checkbox: HTMLInputElement): void {
  const enabled = checkbox.checked;
  shellState.moveAllEnabled.set(enabled);
  shellOperations.refreshMoveControls();
  const bone = shellState.selectedBone.get();
  if (bone) {
    // Re-attaching picks the mode that fits the new setting; a ground turn stays one.
    const button = shellState.selectedGizmoButton.get();
    if (shellState.gizmoMode.get() === 'turn') shellOperations.attachGizmo(bone, button, 'turn');
    else shellOperations.attachGizmo(bone, button);
  }
  setStatus(
    enabled
      ? 'Move Tool enabled for all bones.'
      : 'Move Tool disabled for regular bones. Root bones remain movable.',
  );
}

function closeWarningThenApply(saveFirst: boolean): void {
  const poseId = shellState.pendingSmartPoseId.get();
  shellOperations.closeSmartPoseWarning();
  if (saveFirst) shellOperations.savePoseCheckpoint();
  if (poseId !== null && poseId !== undefined) shellOperations.applySmartPose(poseId);
}

/** "Save Current Pose First". */
export function saveThenApplySmartPose(): void {
  closeWarningThenApply(true);
}

/** "Apply Anyway". */
export function applySmartPoseAnyway(): void {
  closeWarningThenApply(false);
}
