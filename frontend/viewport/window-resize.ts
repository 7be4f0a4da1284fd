// Keeps the view filling the window: the camera's aspect follows the window and
// the renderer (with its canvas) takes the new size. The pixel ratio chosen at
// set-up is kept; the background image is fitted to the new shape.
import type { PerspectiveCamera, WebGLRenderer } from 'three';
import { requestFrame } from '../shell/frame-request';

function handleWindowResize(camera: PerspectiveCamera, renderer: WebGLRenderer, fitBackgroundImage: () => void): void {
  const width = window.innerWidth;
  const height = window.innerHeight;
  camera.aspect = width / height;
  camera.updateProjectionMatrix();
  renderer.setSize(width, height);
  fitBackgroundImage();
  // Resizing cleared the canvas: it is drawn again in this same display frame.
  requestFrame();
}

/** Attaches the window's "resize" for the life of the page. */
export function followWindowSize(camera: PerspectiveCamera, renderer: WebGLRenderer, fitBackgroundImage: () => void): void {
  window.addEventListener('resize', () => handleWindowResize(camera, renderer, fitBackgroundImage));
}
