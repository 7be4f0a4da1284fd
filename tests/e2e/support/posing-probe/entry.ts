// The page's own start-up, then a read-only window on the state that the posing
// suite checks: bones, controls, history, camera. Only in this test build.
import '../../../../frontend/main';
import * as THREE from 'three';
import { boneControlsByUuid } from '../../../../frontend/posing/bone-controls';
import { getPoseBaseline, poseHistoryState } from '../../../../frontend/history/pose-history';
import { pageRestPose } from '../../../../frontend/rig/rest-pose';
import * as sceneRigModule from '../../../../frontend/rig/scene-rig';
import { sceneState } from '../../../../frontend/scene/scene-state';
import * as viewport from '../../../../frontend/viewport/viewport-setup';

const probe = {
  THREE,
  boneControlsByUuid,
  poseHistoryState,
  getPoseBaseline,
  rest: pageRestPose,
  sceneState,
  /** The live bindings: read at the time of each call. */
  sceneRig: () => sceneRigModule.sceneRig,
  camera: () => viewport.mainCamera!,
  orbitTarget: () => viewport.orbitControls!.target,
  boneNamed: (name: string) => sceneRigModule.sceneRig?.bones.find((bone) => bone.name === name) ?? null,
};

declare global {
  interface Window {
    __posingProbe: typeof probe;
  }
}

window.__posingProbe = probe;
