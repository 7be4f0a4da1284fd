import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { frameDrawn, takeFrameRequest } from './frame-request';
import { pageElements } from './page-elements';
import { FRAME_WAIT_LIMIT_MS, setLoadingOverlay, setStatus, setStatusWithNextFrame, showLoading, statusWritten } from './status';

// A status that waits for the drawn frame: written with that frame, or after
// the wait limit when none comes, and never over a later write.

const status = { textContent: 'Loading: A.glb' };
let overlayShown = true;
const loadingText = { textContent: 'Loading: A.glb' };
const overlay = { classList: { toggle: (_name: string, show: boolean) => (overlayShown = show) } };

function screen(): { status: string; overlayShown: boolean; loadingText: string } {
  return { status: status.textContent, overlayShown, loadingText: loadingText.textContent };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  Object.assign(pageElements, { status, loadingOverlay: overlay, loadingText });
  status.textContent = 'Loading: A.glb';
  loadingText.textContent = 'Loading: A.glb';
  overlayShown = true;
  takeFrameRequest();
});

afterEach(() => {
  frameDrawn();
  vi.runAllTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('setStatusWithNextFrame', () => {
  it('asks for a frame and writes the status and hides the overlay only once that frame is drawn', async () => {
    setStatusWithNextFrame('Added: A. Scene now contains 1 model.');
    expect(takeFrameRequest()).toBe(true);
    expect(screen()).toEqual({ status: 'Loading: A.glb', overlayShown: true, loadingText: 'Loading: A.glb' });
    const written = statusWritten();
    frameDrawn();
    await written;
    expect(screen()).toEqual({ status: 'Added: A. Scene now contains 1 model.', overlayShown: false, loadingText: 'Loading...' });
    expect(console.log).toHaveBeenCalledWith('Added: A. Scene now contains 1 model.');
  });

  it('writes after the wait limit when no frame is drawn, and not again with a later frame', () => {
    setStatusWithNextFrame('Added: A. Scene now contains 1 model.');
    vi.advanceTimersByTime(FRAME_WAIT_LIMIT_MS - 1);
    expect(screen().status).toBe('Loading: A.glb');
    vi.advanceTimersByTime(1);
    expect(screen()).toMatchObject({ status: 'Added: A. Scene now contains 1 model.', overlayShown: false });
    setStatus('Posed.');
    frameDrawn();
    expect(screen().status).toBe('Posed.');
  });

  it.each([
    ['a status', () => setStatus('ERROR: Could not read that file.'), { status: 'ERROR: Could not read that file.', overlayShown: false }],
    ['the overlay', () => setLoadingOverlay(true, 'Loading: B.glb'), { status: 'Added: A. Scene now contains 1 model.', overlayShown: true, loadingText: 'Loading: B.glb' }],
    ['the loading texts', () => showLoading('Loading: B.glb', 'Loading: B.glb'), { status: 'Loading: B.glb', overlayShown: true, loadingText: 'Loading: B.glb' }],
  ])('keeps %s written before the frame', (_what, later, expected) => {
    setStatusWithNextFrame('Added: A. Scene now contains 1 model.');
    later();
    frameDrawn();
    expect(screen()).toMatchObject(expected);
  });
});

describe('frame requests of the texts', () => {
  // A text that reports a change asks for the frame that shows it; the loading
  // texts come before any change, and a redraw then would hold up the model's.
  it.each([
    ['setStatus', () => setStatus('Posed.'), true],
    ['setLoadingOverlay', () => setLoadingOverlay(false), true],
    ['showLoading', () => showLoading('Loading: B.glb 40%'), false],
  ])('%s asks for a frame: %s', (_name, write, asks) => {
    write();
    expect(takeFrameRequest()).toBe(asks);
  });

  it('shows the loading texts without touching the status when none is given', () => {
    status.textContent = 'Loading: B.glb';
    overlayShown = false;
    showLoading('Loading: B.glb 40%');
    expect(screen()).toEqual({ status: 'Loading: B.glb', overlayShown: true, loadingText: 'Loading: B.glb 40%' });
  });
});
