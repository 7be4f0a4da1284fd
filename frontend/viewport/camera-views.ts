// The CAMERA VIEW box: a press moves the camera in 360 ms to look at the present
// orbit target from one side, keeping its distance; the render loop advances
// the move on every frame. A new press replaces a running move.
import type * as THREE from 'three';
import { cameraPoseAt, type CameraAnimation } from './camera-animation';
import { cameraViewEnd } from './camera-view-directions';
import { requestFrame } from '../shell/frame-request';
import { mainCamera, orbitControls } from './viewport-setup';

let cameraAnimation: CameraAnimation | null = null;

/** True while a view move is under way. */
export function isCameraAnimating(): boolean {
  return cameraAnimation !== null;
}

/** Starts a move from the camera's present state to the given end values. */
function startCameraAnimation(endPosition: THREE.Vector3, endTarget: THREE.Vector3, endUp: THREE.Vector3): void {
  if (!mainCamera || !orbitControls) return;
  cameraAnimation = {
    startTime: performance.now(),
    startPosition: mainCamera.position.clone(),
    endPosition: endPosition.clone(),
    startTarget: orbitControls.target.clone(),
    endTarget: endTarget.clone(),
    startUp: mainCamera.up.clone(),
    endUp: endUp.clone(),
  };
}

/** One frame of the running move; `time` is on the same clock as `performance.now()`. */
export function stepCameraAnimation(time: number): void {
  if (!cameraAnimation || !mainCamera || !orbitControls) return;
  const pose = cameraPoseAt(cameraAnimation, time);
  mainCamera.position.copy(pose.position);
  orbitControls.target.copy(pose.target);
  mainCamera.up.copy(pose.up);
  mainCamera.lookAt(orbitControls.target);
  orbitControls.update();
  requestFrame();
  if (pose.finished) cameraAnimation = null;
}

/** Handles a press of a view button (`button` is marked as the active view). */
export function showCameraView(view: string, button: HTMLElement | null): void {
  if (!mainCamera || !orbitControls) return;
  const end = cameraViewEnd(view, mainCamera.position, orbitControls.target);
  startCameraAnimation(end.position, end.target, end.up);
  const box = document.getElementById('viewGizmo');
  for (const marked of box?.querySelectorAll('.active-view') ?? []) marked.classList.remove('active-view');
  button?.classList.add('active-view');
}
