// The gizmos' events as the viewport hooks them: a drag switches orbiting off and
// becomes at most one undo step; every drag step writes the result back into the
// bone's controls and re-skins the native rigs.
import type { TransformControls } from 'three/examples/jsm/controls/TransformControls.js';
import { orbitControls } from './viewport-setup';
import { shellOperations, shellState } from './shell-operations';

/** The one handler of both gizmos' "dragging-changed": `value` is true at the start of a drag. */
export function handleGizmoDraggingChanged(event: { value: unknown }): void {
  const dragging = event.value === true;
  shellState.gizmoDragging.set(dragging);
  if (orbitControls) orbitControls.enabled = !dragging;
  const snapshotCell = shellState.gizmoDragSnapshot;
  if (dragging) {
    if (!snapshotCell.get()) snapshotCell.set(shellOperations.takePoseSnapshot());
    return;
  }
  const before = snapshotCell.get();
  if (before) {
    shellOperations.recordHistoryStep(before);
    snapshotCell.set(null);
  }
}

function afterGizmoStep(capture: () => void): void {
  capture();
  shellState.modelGroup.get()?.updateMatrixWorld(true);
  shellOperations.skinAllNativeRigs();
}

export function hookGizmos(rotateGizmo: TransformControls, moveGizmo: TransformControls): void {
  rotateGizmo.addEventListener('dragging-changed', handleGizmoDraggingChanged);
  moveGizmo.addEventListener('dragging-changed', handleGizmoDraggingChanged);
  rotateGizmo.addEventListener('objectChange', () => afterGizmoStep(() => shellOperations.captureRotateGizmoChange()));
  moveGizmo.addEventListener('objectChange', () => afterGizmoStep(() => shellOperations.captureMoveGizmoChange()));
}
