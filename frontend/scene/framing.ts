// Framing: the camera moves, keeping its viewing direction, so that one export
// group (or the neighbourhood of one bone) fills the view. No status text and
// no undo step: the camera is not part of the pose.
import { Box3, MathUtils, Vector3, type Bone, type Mesh } from 'three';
import { mainCamera, orbitControls } from '../viewport/viewport-setup';
import { drawnWorldBox } from './drawn-bounds';
import type { ExportGroup } from './model-types';
import { findExportGroupOfBone, sceneState } from './scene-state';

export interface FramingPlacement {
  target: Vector3;
  position: Vector3;
  distance: number;
  near: number;
  far: number;
}

/** Direction used when the camera stands on its target. */
const fallbackViewDirection = Object.freeze(new Vector3(0, 0.25, 1).normalize());

/**
 * Where the camera goes to frame `box`: at the box centre plus the current
 * viewing direction (camera minus target) times a distance that fits the
 * largest side (at least 0.1) into the vertical field of view with a margin.
 */
export function framingPlacement(box: Box3, cameraPosition: Vector3, orbitTarget: Vector3, fovDegrees: number): FramingPlacement {
  const center = box.getCenter(new Vector3());
  const size = box.getSize(new Vector3());
  const largest = Math.max(size.x, size.y, size.z, 0.1);
  const distance = (largest / (2 * Math.tan(MathUtils.degToRad(fovDegrees) / 2))) * 1.65;
  const direction = cameraPosition.clone().sub(orbitTarget).normalize();
  const squared = direction.lengthSq();
  if (!Number.isFinite(squared) || squared < 0.001) direction.copy(fallbackViewDirection);
  return {
    target: center,
    position: center.clone().addScaledVector(direction, distance),
    distance,
    near: Math.max(distance / 1000, 0.001),
    far: Math.max(distance * 100, 1000),
  };
}

/** The cube of half-size max(0.08 × the scene box's diagonal, 0.15) around a point. */
export function boneNeighbourhoodBox(point: Vector3, sceneBox: Box3): Box3 {
  const half = Math.max(0.08 * sceneBox.getSize(new Vector3()).length(), 0.15);
  return new Box3(point.clone().subScalar(half), point.clone().addScalar(half));
}

/** Places the camera at once so that the world-space box fills the view. */
function frameBox(box: Box3): void {
  const camera = mainCamera;
  const controls = orbitControls;
  if (!camera || !controls) return;
  const placement = framingPlacement(box, camera.position, controls.target, camera.fov);
  controls.target.copy(placement.target);
  camera.position.copy(placement.position);
  camera.near = placement.near;
  camera.far = placement.far;
  camera.updateProjectionMatrix();
  controls.update();
}

/** The union of the drawn boxes of the visible meshes (each with everything under it). */
function visibleMeshesBox(meshes: readonly Mesh[]): Box3 {
  const box = new Box3();
  for (const mesh of meshes) if (mesh.visible) box.union(drawnWorldBox(mesh));
  return box;
}

/** Frames the visible meshes of the group; nothing when all are hidden. */
export function frameExportGroup(group: ExportGroup | null | undefined): void {
  if (!group || group.meshes.length === 0) return;
  const box = visibleMeshesBox(group.meshes);
  if (!box.isEmpty()) frameBox(box);
}

/** Frames the export group the bone belongs to, else a small cube around the bone. */
export function frameBone(bone: Bone): void {
  const group = findExportGroupOfBone(bone);
  if (group) {
    frameExportGroup(group);
    return;
  }
  const modelGroup = sceneState.modelGroup;
  const sceneBox = modelGroup ? drawnWorldBox(modelGroup) : new Box3();
  const point = bone.getWorldPosition(new Vector3());
  frameBox(boneNeighbourhoodBox(point, sceneBox));
}
