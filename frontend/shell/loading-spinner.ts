// The loading overlay's spinner: a ring that turns while the overlay shows.
// In this web view a document that has run a CSS animation once keeps its
// animation clock going on every display frame for the rest of its life: one
// more task per frame beside the render loop's, about 10 ms of CPU a second
// with nothing on screen changing. So the ring turns in a document of its own,
// that of the overlay's frame element `.spinner`: it turns from the paint that
// shows the overlay (the compositor turns it, also while the page's thread is
// busy with a parse) until the overlay hides, and a while after that the frame
// gives way to a fresh one whose document has never run an animation.

/** How long a hidden overlay keeps its used frame, so that a quick show again reuses it. */
const FRAME_RETIRE_MS = 1000;

const RING_STYLE = `
html, body { margin: 0; overflow: hidden; background: transparent; }
.ring { width: 38px; height: 38px; border: 4px solid rgba(255, 255, 255, 0.25); border-top-color: #ffffff; border-radius: 50%; }
.ring.turning { animation: qm-spin 0.9s linear infinite; }
@keyframes qm-spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }`;

let overlay: HTMLElement | null = null;
let frame: HTMLIFrameElement | null = null;
let retireTimer: ReturnType<typeof setTimeout> | undefined;

/** The ring in the current frame's document, or null before it is drawn there. */
function currentRing(): HTMLElement | null {
  return frame?.contentDocument?.querySelector<HTMLElement>('.ring') ?? null;
}

/** Puts the still ring into the current frame's empty document, once. */
function drawRing(): HTMLElement | null {
  const existing = currentRing();
  const doc = frame?.contentDocument;
  if (existing || !doc?.head || !doc.body) return existing;
  const style = doc.createElement('style');
  style.textContent = RING_STYLE;
  doc.head.append(style);
  const ring = doc.createElement('div');
  ring.className = 'ring';
  doc.body.append(ring);
  return ring;
}

/** A fresh frame in place of the used one, its ring still. */
function retireFrame(): void {
  retireTimer = undefined;
  if (!frame || overlay?.classList.contains('show')) return;
  const fresh = frame.cloneNode(false) as HTMLIFrameElement;
  frame.replaceWith(fresh);
  frame = fresh;
  drawRing();
}

function followOverlay(): void {
  if (overlay?.classList.contains('show')) {
    clearTimeout(retireTimer);
    retireTimer = undefined;
    drawRing()?.classList.add('turning');
    return;
  }
  // The hidden overlay is still laid out: a ring left turning there would
  // keep the compositor drawing frames.
  const ring = currentRing();
  if (!ring?.classList.contains('turning')) return;
  ring.classList.remove('turning');
  if (retireTimer === undefined) retireTimer = setTimeout(retireFrame, FRAME_RETIRE_MS);
}

/**
 * Makes the spinner of `loadingOverlay` turn exactly while the overlay
 * carries `show`, whoever sets it. The ring is drawn by `prepareLoadingSpinner`,
 * or at the first show when that has not run yet.
 */
export function setUpLoadingSpinner(loadingOverlay: HTMLElement | null): void {
  const spinner = loadingOverlay?.querySelector('.spinner');
  if (!loadingOverlay || !(spinner instanceof HTMLIFrameElement)) return;
  overlay = loadingOverlay;
  frame = spinner;
  new MutationObserver(followOverlay).observe(loadingOverlay, { attributes: true, attributeFilter: ['class'] });
  followOverlay();
}

/** Draws the still ring ahead of the first show (a few milliseconds of work). */
export function prepareLoadingSpinner(): void {
  drawRing();
}
