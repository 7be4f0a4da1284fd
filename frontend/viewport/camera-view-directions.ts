// Where each camera-view button puts the camera: the direction from the orbit
// target to the camera and the camera's up vector at the end of the move.
import * as THREE from 'three';

interface CameraView {
  /** Unit direction from the target to the camera. */
  direction: THREE.Vector3;
  up: THREE.Vector3;
}

type Triple = readonly [number, number, number];

const viewTable: Record<string, { direction: Triple; up: Triple }> = {
  front: { direction: [0, 0, 1], up: [0, 1, 0] },
  back: { direction: [0, 0, -1], up: [0, 1, 0] },
  left: { direction: [-1, 0, 0], up: [0, 1, 0] },
  right: { direction: [1, 0, 0], up: [0, 1, 0] },
  top: { direction: [0, 1, 0], up: [0, 0, -1] },
  bottom: { direction: [0, -1, 0], up: [0, 0, 1] },
  // From the front right, somewhat above.
  home: { direction: [0.72, 0.48, 1], up: [0, 1, 0] },
};

/** Distance used when the camera's present distance is unusable (not finite, or nearly on the target). */
const fallbackViewDistance = 5;
const minimumViewDistance = 0.1;

/** The view of a `data-view` name; a name the table lacks gives the home view. */
function cameraViewFor(name: string): CameraView {
  const entry = Object.prototype.hasOwnProperty.call(viewTable, name) ? viewTable[name] : viewTable.home;
  return {
    direction: new THREE.Vector3(...entry.direction).normalize(),
    up: new THREE.Vector3(...entry.up),
  };
}

/** The distance a view keeps: the present one, or the fallback when it is unusable. */
export function viewDistance(position: THREE.Vector3, target: THREE.Vector3): number {
  const distance = position.distanceTo(target);
  return Number.isFinite(distance) && distance >= minimumViewDistance ? distance : fallbackViewDistance;
}

/** Camera position, target and up at the end of a move to `name`, turning around the present target. */
export function cameraViewEnd(
  name: string,
  position: THREE.Vector3,
  target: THREE.Vector3,
): { position: THREE.Vector3; target: THREE.Vector3; up: THREE.Vector3 } {
  const view = cameraViewFor(name);
  const endTarget = target.clone();
  const endPosition = endTarget.clone().addScaledVector(view.direction, viewDistance(position, endTarget));
  return { position: endPosition, target: endTarget, up: view.up };
}
