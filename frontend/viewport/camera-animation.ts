// The camera move of a view button as plain values: eased, straight-line
// interpolation of position, target and up over a fixed duration.
import * as THREE from 'three';

const cameraAnimationDuration = 360;

export interface CameraAnimation {
  startTime: number;
  startPosition: THREE.Vector3;
  endPosition: THREE.Vector3;
  startTarget: THREE.Vector3;
  endTarget: THREE.Vector3;
  startUp: THREE.Vector3;
  endUp: THREE.Vector3;
}

export interface CameraPose {
  position: THREE.Vector3;
  target: THREE.Vector3;
  up: THREE.Vector3;
  /** True when the animation is over and this is its end state. */
  finished: boolean;
}

/** Cubic ease-in-out: slow start, fast middle, slow end; 0 → 0, 0.5 → 0.5, 1 → 1. */
export function easeInOutCubic(t: number): number {
  return t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) ** 3 / 2;
}

/** Fraction of the animation done at `time`, capped at 1. */
function animationFraction(animation: CameraAnimation, time: number): number {
  return Math.min((time - animation.startTime) / cameraAnimationDuration, 1);
}

/**
 * The camera's pose at `time`. Between opposite up vectors (TOP then BOTTOM) the
 * straight blend passes through zero, which has no direction; the end up vector
 * stands in there so the camera never gets a zero or NaN up.
 */
export function cameraPoseAt(animation: CameraAnimation, time: number): CameraPose {
  const t = animationFraction(animation, time);
  const endUp = animation.endUp.clone().normalize();
  if (t >= 1) {
    return { position: animation.endPosition.clone(), target: animation.endTarget.clone(), up: endUp, finished: true };
  }
  const e = easeInOutCubic(t);
  const up = animation.startUp.clone().lerp(animation.endUp, e);
  return {
    position: animation.startPosition.clone().lerp(animation.endPosition, e),
    target: animation.startTarget.clone().lerp(animation.endTarget, e),
    up: up.lengthSq() > 1e-12 ? up.normalize() : endUp,
    finished: false,
  };
}
