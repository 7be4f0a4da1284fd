// Whether the camera has moved enough since the last drawn frame for the
// picture to change. Orbit damping keeps moving the camera by ever smaller
// steps long after the pointer was let go; a step that shifts the view by a
// tiny fraction of a pixel is not worth a frame, but the steps add up, so the
// comparison is with the camera of the last frame drawn, not of the last tick.
import type { PerspectiveCamera, Vector3 } from 'three';

/** How far the view may drift, in pixels at the orbit target's distance, before it is drawn again. */
export const CAMERA_PIXEL_TOLERANCE = 0.01;

export interface DrawnCamera {
  position: [number, number, number];
  quaternion: [number, number, number, number];
  projection: number[];
}

export function drawnCameraOf(camera: PerspectiveCamera): DrawnCamera {
  const { position: p, quaternion: q } = camera;
  return { position: [p.x, p.y, p.z], quaternion: [q.x, q.y, q.z, q.w], projection: [...camera.projectionMatrix.elements] };
}

/**
 * True when the camera's projection differs from the drawn one, or when its
 * turn and its move since then shift the view by more than the tolerance at a
 * distance of `target` (the orbit target) on a canvas `heightPx` pixels high.
 */
export function cameraMovedVisibly(
  drawn: DrawnCamera | null,
  camera: PerspectiveCamera,
  target: Vector3,
  heightPx: number,
): boolean {
  if (drawn === null) return true;
  const elements = camera.projectionMatrix.elements;
  for (let i = 0; i < 16; i++) if (elements[i] !== drawn.projection[i]) return true;
  const { position: p, quaternion: q } = camera;
  const [dx, dy, dz] = [p.x - drawn.position[0], p.y - drawn.position[1], p.z - drawn.position[2]];
  const dot = Math.abs(q.x * drawn.quaternion[0] + q.y * drawn.quaternion[1] + q.z * drawn.quaternion[2] + q.w * drawn.quaternion[3]);
  if (!Number.isFinite(dot + dx + dy + dz)) return true;
  const turn = 2 * Math.acos(Math.min(1, dot));
  const distance = Math.max(p.distanceTo(target), camera.near);
  const move = Math.hypot(dx, dy, dz) / distance;
  const pixelsPerRadian = (heightPx * camera.zoom) / (2 * Math.tan((camera.fov * Math.PI) / 360));
  return (turn + move) * pixelsPerRadian > CAMERA_PIXEL_TOLERANCE;
}
