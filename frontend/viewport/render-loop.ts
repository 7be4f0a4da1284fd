// Draws the scene on every display frame. The next frame is asked for first, so a
// failure while drawing one frame never ends the loop.
import { mainCamera, mainRenderer, mainScene, orbitControls } from './viewport-setup';
import { shellOperations } from '../shell/shell-operations';

let framesDrawn = 0;

/** How many frames have been drawn so far (the first one during start-up). */
export function renderedFrameCount(): number {
  return framesDrawn;
}

/** One display frame; `time` is the animation-frame timestamp, absent on the first, direct call. */
export function renderLoop(time?: number): void {
  requestAnimationFrame(renderLoop);
  shellOperations.stepCameraAnimation(time ?? performance.now());
  orbitControls?.update();
  if (mainRenderer && mainScene && mainCamera) {
    mainRenderer.render(mainScene, mainCamera);
    framesDrawn += 1;
  }
}
