// The gizmos' events as the viewport hooks them: a drag switches orbiting off and
// becomes at most one undo step; every drag step writes the result back into the
// bone's controls and re-skins the native rigs.
import type { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import type { TransformControls } from 'three/examples/jsm/controls/TransformControls.js';
import { shellOperations, shellState } from '../shell/shell-operations';

/** The one handler of both gizmos' "dragging-changed": `value` is true at the start of a drag. */
function handleGizmoDraggingChanged(event: { value: unknown }, orbitControls: OrbitControls): void {
  const dragging = event.value === true;
  shellState.gizmoDragging.set(dragging);
  orbitControls.enabled = !dragging;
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

/** Hooks both gizmos; a drag on either switches `orbitControls` off while it lasts. */
export function hookGizmos(rotateGizmo: TransformControls, moveGizmo: TransformControls, orbitControls: OrbitControls): void {
  const onDraggingChanged = (event: { value: unknown }) => handleGizmoDraggingChanged(event, orbitControls);
  rotateGizmo.addEventListener('dragging-changed', onDraggingChanged);
  moveGizmo.addEventListener('dragging-changed', onDraggingChanged);
  rotateGizmo.addEventListener('objectChange', () => afterGizmoStep(() => shellOperations.captureRotateGizmoChange()));
  moveGizmo.addEventListener('objectChange', () => afterGizmoStep(() => shellOperations.captureMoveGizmoChange()));
}
