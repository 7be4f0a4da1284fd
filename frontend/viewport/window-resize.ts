// Keeps the view filling the window: the camera's aspect follows the window and
// the renderer (with its canvas) takes the new size. The pixel ratio chosen at
// set-up is kept.
import { mainCamera, mainRenderer } from './viewport-setup';
import { shellOperations } from './shell-operations';

export function handleWindowResize(): void {
  const width = window.innerWidth;
  const height = window.innerHeight;
  if (mainCamera) {
    mainCamera.aspect = width / height;
    mainCamera.updateProjectionMatrix();
  }
  mainRenderer?.setSize(width, height);
  shellOperations.fitBackgroundImage();
}
