// The render loop. It runs on every display frame: it asks for the next frame
// first (so a failure while drawing one frame never ends the loop), advances
// the camera-view animation and the orbit controls (their damping needs every
// frame), and draws the scene only when something visible changed: a frame
// was requested (see shell/frame-request.ts) or the camera moved; what waited
// for that picture (an "Added" status) is written right after it. The web
// view then composites the page only when the picture changed, instead of
// on every frame.
import { frameDrawn, takeFrameRequest } from '../shell/frame-request';
import { cameraMovedVisibly, drawnCameraOf, type DrawnCamera } from './camera-watch';
import { mainCamera, mainRenderer, mainScene, orbitControls } from './viewport-setup';

let stepCameraAnimation: ((time: number) => void) | null = null;
let framesDrawn = 0;
let ticks = 0;
let drawnCamera: DrawnCamera | null = null;
/** The tick that drew the first frame; -1 once it has been marked as shown. */
let firstFrameTick = 0;
/** Work that waits until the first frame is on screen, each in a task of its own. */
const afterFirstFrameShown: (() => void)[] = [];

/** How many frames have been drawn so far (the first one during start-up). */
export function renderedFrameCount(): number {
  return framesDrawn;
}

/** How many times the loop has run, drawing or not. */
export function renderLoopTicks(): number {
  return ticks;
}

/**
 * Marks "quillmoor:first-frame-shown" (read by the start-up benchmark) on the
 * second tick after the one that drew the first frame: the display frame of
 * the first tick after it put the picture on the screen.
 */
function markFirstFrameShown(): void {
  if (firstFrameTick > 0 && ticks >= firstFrameTick + 2) {
    performance.mark('quillmoor:first-frame-shown');
    firstFrameTick = -1;
    for (const callback of afterFirstFrameShown.splice(0)) setTimeout(callback, 0);
  }
}

/** Runs `callback` in a task of its own once the first frame is on screen. */
export function whenFirstFrameShown(callback: () => void): void {
  if (firstFrameTick < 0) setTimeout(callback, 0);
  else afterFirstFrameShown.push(callback);
}

/** One display frame; `time` is the animation-frame timestamp, absent on the first, direct call. */
function renderLoop(time?: number): void {
  requestAnimationFrame(renderLoop);
  ticks += 1;
  markFirstFrameShown();
  stepCameraAnimation?.(time ?? performance.now());
  orbitControls?.update();
  if (!mainRenderer || !mainScene || !mainCamera) return;
  const requested = takeFrameRequest();
  const target = orbitControls?.target ?? mainCamera.position;
  const moved = cameraMovedVisibly(drawnCamera, mainCamera, target, mainRenderer.domElement.height);
  if (!requested && !moved) return;
  mainRenderer.render(mainScene, mainCamera);
  drawnCamera = drawnCameraOf(mainCamera);
  framesDrawn += 1;
  if (framesDrawn === 1) firstFrameTick = ticks;
  frameDrawn();
}

/**
 * Draws the first frame at once and keeps the loop going on every display
 * frame, advancing the camera-view animation with `stepCamera`. Once.
 */
export function startRenderLoop(stepCamera: (time: number) => void): void {
  if (stepCameraAnimation) throw new Error('The render loop is already running');
  stepCameraAnimation = stepCamera;
  renderLoop();
}
