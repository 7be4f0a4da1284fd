// The one way to ask the viewport for a new picture. The render loop draws
// only when something visible changed: whatever changes the scene (a pose, a
// model, a texture, the window's size) calls `requestFrame`, and the next
// display frame draws it. Many requests before a frame make one frame.
let frameRequested = true; // the first frame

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
