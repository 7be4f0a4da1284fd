// The gizmos' events as the viewport hooks them: a drag switches orbiting off and
// becomes at most one undo step; every drag step writes the result back into the
// bone's controls and re-skins the native rigs.
import type * as THREE from 'three';
import type { Viewport } from './viewport-setup';

/** What the gizmo hooks call in posing, the pose history and the model scene. */
export interface GizmoHookOperations {
  /** Posing: a drag began (true) or ended (false). */
  setGizmoDragging(dragging: boolean): void;
  /** History: the pose before the drag, once per drag. */
  beginGizmoDrag(): void;
  /** History: the drag as one undo step, when it changed anything. */
  endGizmoDrag(): void;
  captureRotateGizmoChange(): void;
  captureMoveGizmoChange(): void;
  /** The model scene's group, absent before the first model. */
  modelGroup(): THREE.Object3D | null;
  skinAllNativeRigs(): void;
}

/** Hooks both gizmos; a drag on either switches the orbit controls off while it lasts. */
export function hookGizmos(
  { rotateGizmo, moveGizmo, orbitControls }: Pick<Viewport, 'rotateGizmo' | 'moveGizmo' | 'orbitControls'>,
  ops: GizmoHookOperations,
): void {
  /** The one handler of both gizmos' "dragging-changed": `value` is true at the start of a drag. */
  const handleGizmoDraggingChanged = (event: { value: unknown }): void => {
    const dragging = event.value === true;
    ops.setGizmoDragging(dragging);
    orbitControls.enabled = !dragging;
    if (dragging) ops.beginGizmoDrag();
    else ops.endGizmoDrag();
  };
  const afterGizmoStep = (capture: () => void): void => {
    capture();
    ops.modelGroup()?.updateMatrixWorld(true);
    ops.skinAllNativeRigs();
  };
  rotateGizmo.addEventListener('dragging-changed', handleGizmoDraggingChanged);
  moveGizmo.addEventListener('dragging-changed', handleGizmoDraggingChanged);
  rotateGizmo.addEventListener('objectChange', () => afterGizmoStep(() => ops.captureRotateGizmoChange()));
  moveGizmo.addEventListener('objectChange', () => afterGizmoStep(() => ops.captureMoveGizmoChange()));
}
