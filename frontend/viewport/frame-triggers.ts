// What asks for a frame besides the operations that do so themselves (through
// setStatus, resizing, the camera-view animation): every user input on the
// page (a click, a key, a slider, a switch, a wheel turn) but a file chosen,
// whose handler asks for the frame once the file has changed the scene (an
// import, a backdrop image), the gizmos' own
// changes (the highlight of the axis under the pointer, each drag step), the
// orbit controls' moves, and every file or image that three's loaders finish
// (QM3D preview textures, FBX textures, decoded in the background).
import { DefaultLoadingManager } from 'three';
import type { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import type { TransformControls } from 'three/examples/jsm/controls/TransformControls.js';
import { requestFrame } from '../shell/frame-request';

/** Page events after which the scene may look different; seen before any handler of the page. */
const FRAME_EVENTS = ['input', 'change', 'click', 'dblclick', 'keydown', 'keyup', 'pointerdown', 'pointerup', 'wheel'] as const;

/**
 * Asks for a frame after a page event, except the input and change of a file
 * input: a redraw of the unchanged scene then would run while the file loads
 * and hold up the frame that shows what it added.
 */
export function requestFrameAfterEvent(event: Event): void {
  const target = event.target;
  if (target instanceof HTMLInputElement && target.type === 'file') return;
  requestFrame();
}

/** Attaches every trigger for the life of the page. */
export function requestFramesOnChanges(gizmos: readonly TransformControls[], controls: OrbitControls): void {
  for (const type of FRAME_EVENTS) window.addEventListener(type, requestFrameAfterEvent, { capture: true, passive: true });
  for (const gizmo of gizmos) gizmo.addEventListener('change', requestFrame);
  controls.addEventListener('change', requestFrame);
  const previous = DefaultLoadingManager.onProgress;
  DefaultLoadingManager.onProgress = (url, loaded, total) => {
    previous?.(url, loaded, total);
    requestFrame();
  };
}
