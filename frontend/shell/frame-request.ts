// The one way to ask the viewport for a new picture. The render loop draws
// only when something visible changed: whatever changes the scene (a pose, a
// model, a texture, the window's size) calls `requestFrame`, and the next
// display frame draws it. Many requests before a frame make one frame. What
// must reach the screen together with a new picture waits for that frame with
// `afterNextDraw`.
let frameRequested = true; // the first frame
let waitingForDraw: (() => void)[] = [];

/** Asks for the scene to be drawn on the next display frame. */
export function requestFrame(): void {
  frameRequested = true;
}

/** Whether a frame was asked for since the last call; the render loop takes the request. */
export function takeFrameRequest(): boolean {
  const requested = frameRequested;
  frameRequested = false;
  return requested;
}

/** Asks for a frame and calls `callback` once, right after that frame was drawn, in the same display frame. */
export function afterNextDraw(callback: () => void): void {
  waitingForDraw.push(callback);
  frameRequested = true;
}

/** The render loop drew a frame: runs what waited for it, in the order it was asked. */
export function frameDrawn(): void {
  const callbacks = waitingForDraw;
  waitingForDraw = [];
  for (const callback of callbacks) {
    try {
      callback();
    } catch (error) {
      console.error('Quillmoor3D: a change that waited for a drawn frame failed.', error);
    }
  }
}
