// The status line and the loading overlay: the two ways every subsystem tells the
// user what is happening. Both write plain text only, never markup. An operation
// that tells the user something has usually changed the scene too (a model
// added, an image laid, a pose restored), so each also asks for a frame.
import { requestFrame } from './frame-request';
import { pageElements } from './page-elements';

/** Replaces the status line with `text` and writes it to the console. */
export function setStatus(text: string): void {
  const status = pageElements.status ?? document.getElementById('status');
  if (status) status.textContent = text;
  console.log(text);
  requestFrame();
}

/** Shows or hides the loading overlay; the text is written on every call. */
export function setLoadingOverlay(show: boolean, text = 'Loading...'): void {
  const { loadingOverlay, loadingText } = pageElements;
  if (loadingText) loadingText.textContent = text;
  if (loadingOverlay) loadingOverlay.classList.toggle('show', show);
  requestFrame();
}
