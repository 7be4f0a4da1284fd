// The status line and the loading overlay: the two ways every subsystem tells the
// user what is happening. Both write plain text only, never markup. An operation
// that tells the user something has usually changed the scene too (a model
// added, an image laid, a pose restored), so each also asks for a frame.
import { afterNextDraw, requestFrame } from './frame-request';
import { pageElements } from './page-elements';

/**
 * How long a status that waits for the next drawn frame waits at most: a
 * page that draws no frames (a hidden window) writes it all the same.
 */
export const FRAME_WAIT_LIMIT_MS = 1500;

/** A status and the overlay's hiding that wait for a frame; a later write of either drops that part. */
interface FrameWrite {
  status: string | null;
  hideOverlay: boolean;
  done: Promise<void>;
}

const waitingWrites = new Set<FrameWrite>();

function writeStatus(text: string): void {
  const status = pageElements.status ?? document.getElementById('status');
  if (status) status.textContent = text;
  console.log(text);
}

function writeLoadingOverlay(show: boolean, text: string): void {
  const { loadingOverlay, loadingText } = pageElements;
  if (loadingText) loadingText.textContent = text;
  if (loadingOverlay) loadingOverlay.classList.toggle('show', show);
}

function replaceStatus(text: string): void {
  for (const write of waitingWrites) write.status = null;
  writeStatus(text);
}

function replaceLoadingOverlay(show: boolean, text: string): void {
  for (const write of waitingWrites) write.hideOverlay = false;
  writeLoadingOverlay(show, text);
}

/** Replaces the status line with `text` and writes it to the console. */
export function setStatus(text: string): void {
  replaceStatus(text);
  requestFrame();
}

/** Shows or hides the loading overlay; the text is written on every call. */
export function setLoadingOverlay(show: boolean, text = 'Loading...'): void {
  replaceLoadingOverlay(show, text);
  requestFrame();
}

/**
 * Shows the loading overlay with `text`, and the status line with `status`
 * when given, while a model loads. Nothing in the scene has changed, so no
 * frame is asked for: on software GL a redraw of the unchanged scene costs as
 * much as the one that shows the model, and holds that one up. The page
 * repaints the texts by itself.
 */
export function showLoading(text: string, status?: string): void {
  if (status !== undefined) replaceStatus(status);
  replaceLoadingOverlay(true, text);
}

/**
 * Sets the status `text` and hides the loading overlay right after the next
 * frame is drawn, so that they reach the screen with the picture that the
 * change before them made. A `setStatus` or `setLoadingOverlay` in between
 * wins over the part that it writes.
 */
export function setStatusWithNextFrame(text: string): void {
  let written = (): void => {};
  const write: FrameWrite = { status: text, hideOverlay: true, done: new Promise((resolve) => (written = resolve)) };
  waitingWrites.add(write);
  const run = (): void => {
    if (!waitingWrites.delete(write)) return;
    clearTimeout(limit);
    try {
      if (write.status !== null) writeStatus(write.status);
      if (write.hideOverlay) writeLoadingOverlay(false, 'Loading...');
    } finally {
      written();
    }
  };
  const limit = setTimeout(run, FRAME_WAIT_LIMIT_MS);
  afterNextDraw(run);
}

/** Resolves once every status that waits for a frame now has been written. */
export function statusWritten(): Promise<void> {
  return Promise.all([...waitingWrites].map((write) => write.done)).then(() => undefined);
}
