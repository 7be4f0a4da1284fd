// The page's own start-up, then a window on the gizmo and picking state for the
// gizmo suite: the two TransformControls, the selection, controls, history.
import '../../../../frontend/main';
import * as THREE from 'three';
import { boneControlsByUuid } from '../../../../frontend/posing/bone-controls';
import { gizmoState } from '../../../../frontend/posing/gizmos';
import { poseHistoryState } from '../../../../frontend/history/pose-history';
import { pageRestPose } from '../../../../frontend/rig/rest-pose';
import * as sceneRigModule from '../../../../frontend/rig/scene-rig';
import { sceneState } from '../../../../frontend/scene/scene-state';
import * as viewport from '../../../../frontend/viewport/viewport-setup';

const probe = {
  THREE,
  boneControlsByUuid,
  gizmoState,
  poseHistoryState,
  rest: pageRestPose,
  sceneState,
  sceneRig: () => sceneRigModule.sceneRig,
  camera: () => viewport.mainCamera!,
  canvas: () => viewport.mainRenderer!.domElement,
  rotateGizmo: () => viewport.rotateGizmo!,
  moveGizmo: () => viewport.moveGizmo!,
};

declare global {
  interface Window {
    __gizmoProbe: typeof probe;
  }
}

window.__gizmoProbe = probe;
