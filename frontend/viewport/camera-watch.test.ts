import { describe, expect, it } from 'vitest';
import { PerspectiveCamera, Vector3 } from 'three';
import { CAMERA_PIXEL_TOLERANCE, cameraMovedVisibly, drawnCameraOf } from './camera-watch';

const HEIGHT = 900;
const target = new Vector3(0, 0.8, 0);

function camera(): PerspectiveCamera {
  const c = new PerspectiveCamera(45, 1.6, 0.01, 10000);
  c.position.set(0, 2, 6);
  c.lookAt(target);
  c.updateProjectionMatrix();
  return c;
}

/** Radians per pixel at the centre of a 45° view 900 pixels high. */
const radiansPerPixel = (2 * Math.tan(Math.PI / 8)) / HEIGHT;

describe('cameraMovedVisibly', () => {
  it('is true before the first frame and false for the camera as drawn', () => {
    const c = camera();
    expect(cameraMovedVisibly(null, c, target, HEIGHT)).toBe(true);
    expect(cameraMovedVisibly(drawnCameraOf(c), c, target, HEIGHT)).toBe(false);
  });

  const turns: [string, number, boolean][] = [
    ['a turn of a tenth of the tolerance', 0.1 * CAMERA_PIXEL_TOLERANCE, false],
    ['a turn of twice the tolerance', 2 * CAMERA_PIXEL_TOLERANCE, true],
    ['a turn of one pixel', 1, true],
  ];
  it.each(turns)('%s: %s', (_, pixels, moved) => {
    const c = camera();
    const drawn = drawnCameraOf(c);
    c.rotateY(pixels * radiansPerPixel);
    expect(cameraMovedVisibly(drawn, c, target, HEIGHT)).toBe(moved);
  });

  it('adds up small steps since the frame drawn, as orbit damping makes them', () => {
    const c = camera();
    const drawn = drawnCameraOf(c);
    const step = 0.3 * CAMERA_PIXEL_TOLERANCE * radiansPerPixel;
    const seen: boolean[] = [];
    for (let i = 0; i < 4; i++) {
      c.rotateY(step);
      seen.push(cameraMovedVisibly(drawn, c, target, HEIGHT));
    }
    expect(seen).toEqual([false, false, false, true]);
  });

  it('counts a move by its size at the orbit target, and any change of the projection', () => {
    const c = camera();
    const drawn = drawnCameraOf(c);
    const distance = c.position.distanceTo(target);
    c.position.x += 2 * CAMERA_PIXEL_TOLERANCE * radiansPerPixel * distance;
    expect(cameraMovedVisibly(drawn, c, target, HEIGHT)).toBe(true);
    const zoomed = camera();
    zoomed.fov = 44.999;
    zoomed.updateProjectionMatrix();
    expect(cameraMovedVisibly(drawn, zoomed, target, HEIGHT)).toBe(true);
  });

  it('is true for a camera whose position is not a number', () => {
    const c = camera();
    const drawn = drawnCameraOf(c);
    c.position.x = Number.NaN;
    expect(cameraMovedVisibly(drawn, c, target, HEIGHT)).toBe(true);
  });
});
