// Plugs the gizmos and click picking into the page shell and the model scene.
// Called once at start-up after the posing install, before the viewport is wired.
import type { Bone } from 'three';
import { registerSceneHooks } from '../scene/scene-hooks';
import { registerShellOperations, registerShellState } from '../shell/shell-operations';
import { buildBonePanel } from './bone-panel';
import { handleCanvasPointerDown, handleCanvasPointerUp, pickingState } from './click-picking';
import {
  attachGizmo,
  captureMoveGizmoChange,
  captureRotateGizmoChange,
  detachGizmo,
  gizmoState,
  isBoneMovable,
  reattachGizmoButton,
  refreshMoveControls,
  toggleBoneGizmo,
} from './gizmos';

/** The panel rebuilt for a new set of models, with the gizmo's bone keeping its marked button. */
function buildBonePanelKeepingGizmo(bones: readonly Bone[]): void {
  buildBonePanel(bones);
  reattachGizmoButton();
}

export function installGizmos(): void {
  registerShellOperations({
    isBoneMovable,
    toggleBoneGizmo,
    attachGizmo,
    refreshMoveControls,
    captureRotateGizmoChange,
    captureMoveGizmoChange,
    handleCanvasPointerDown,
    handleCanvasPointerUp,
  });
  registerShellState({
    selectedBone: { get: () => gizmoState.selectedBone },
    selectedGizmoButton: { get: () => gizmoState.selectedGizmoButton },
    gizmoMode: { get: () => gizmoState.gizmoMode },
    moveAllEnabled: {
      get: () => gizmoState.moveAllEnabled,
      set: (enabled) => {
        gizmoState.moveAllEnabled = enabled;
      },
    },
    gizmoDragging: {
      get: () => gizmoState.gizmoDragging,
      set: (dragging) => {
        gizmoState.gizmoDragging = dragging;
      },
    },
    pointerDownPosition: {
      get: () => pickingState.pointerDownPosition,
      set: (position) => {
        pickingState.pointerDownPosition = position;
      },
    },
  });
  registerSceneHooks({ detachGizmo, buildBonePanel: buildBonePanelKeepingGizmo });
}
