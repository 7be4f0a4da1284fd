// Where the model group stands: the scene size (the group's uniform scale),
// grounding (lowest point on the floor, y = 0) and centring (over the origin,
// with the camera looking at it from +z).
import { Box3, Vector3, type Object3D, type PerspectiveCamera } from 'three';
import type { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { mainCamera, orbitControls } from '../viewport/viewport-setup';
import { drawnWorldBox } from './drawn-bounds';
import { sceneState } from './scene-state';

/**
 * Moves the object by a world-space shift, turned into its parent's frame so
 * that an object inside a scaled or moved parent moves by that much in the
 * world. False, and nothing moves, when the parent's frame cannot take it.
 */
function moveInWorld(object: Object3D, shift: Vector3): boolean {
  const parent = object.parent;
  let local = shift;
  if (parent) {
    const origin = object.getWorldPosition(new Vector3());
    const from = parent.worldToLocal(origin.clone());
    local = parent.worldToLocal(origin.add(shift)).sub(from);
    if (![local.x, local.y, local.z].every(Number.isFinite)) return false;
  }
  object.position.add(local);
  object.updateMatrixWorld(true);
  return true;
}

/**
 * Moves the object straight up or down in world space so that its lowest
 * point lies on y = 0, whatever its parent's scale and position. The
 * correction is turned into the parent's frame, so a model inside a scaled
 * model group lands on the floor too. Objects without geometry stay put.
 */
export function groundModel(object: Object3D | null | undefined): void {
  if (!object) return;
  const lowest = drawnWorldBox(object).min.y;
  if (!Number.isFinite(lowest)) return;
  moveInWorld(object, new Vector3(0, -lowest, 0));
}

/** `groundModel` on the model group, when there is one. */
export function groundModelGroup(): void {
  groundModel(sceneState.modelGroup);
}

/** The model group's scale becomes the #modelScale slider's value; then the group is grounded. */
export function applySceneScale(): void {
  const group = sceneState.modelGroup;
  if (!group) return;
  const slider = document.getElementById('modelScale');
  const size = Number(slider instanceof HTMLInputElement ? slider.value : NaN);
  if (!Number.isFinite(size)) return;
  group.scale.setScalar(size);
  groundModelGroup();
}

/**
 * Moves the object (the model group) so that its box centre stands over the
 * world origin and its lowest point on the floor; returns its box afterwards,
 * or null when it holds no geometry. The move is a translation, so the box is
 * measured once and moved with it.
 */
export function centerOnFloor(object: Object3D): Box3 | null {
  const box = drawnWorldBox(object);
  if (!Number.isFinite(box.min.x)) return null;
  const centre = box.getCenter(new Vector3());
  const shift = new Vector3(-centre.x, -box.min.y, -centre.z);
  return moveInWorld(object, shift) ? box.translate(shift) : null;
}

export interface CameraPlacement {
  position: Vector3;
  target: Vector3;
}

/** Camera and orbit target that show a centred box of this size through a vertical field of view in degrees. */
export function centringCameraPlacement(size: Vector3, fovDegrees: number): CameraPlacement {
  const largest = Math.max(size.x, size.y, size.z, 0.1);
  const fov = (fovDegrees * Math.PI) / 180;
  const distance = Math.abs(largest / 2 / Math.tan(fov / 2)) * 2;
  return {
    position: new Vector3(0, 0.65 * largest, distance),
    target: new Vector3(0, Math.max(0.35 * size.y, 0.1), 0),
  };
}

/** Places the camera and the orbit target; the near and far planes stay as they are. */
function placeCamera(camera: PerspectiveCamera, controls: OrbitControls, placement: CameraPlacement): void {
  camera.position.copy(placement.position);
  controls.target.copy(placement.target);
  controls.update();
}

/** Centres the model group on the floor, grounds it and points the camera at it. */
export function centerModelGroup(): void {
  const group = sceneState.modelGroup;
  if (!group) return;
  const box = centerOnFloor(group);
  if (!box || !mainCamera || !orbitControls) return;
  placeCamera(mainCamera, orbitControls, centringCameraPlacement(box.getSize(new Vector3()), mainCamera.fov));
}
