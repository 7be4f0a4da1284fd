// The page's own start-up over the recording stand-ins of spies.ts. Exposes
// what the suite reads as `window.__shellHarness` (only in this test build).
import './spies';
import '../../../../frontend/main';
import * as THREE from 'three';
import * as viewport from '../../../../frontend/viewport/viewport-setup';
import { renderLoopTicks, renderedFrameCount } from '../../../../frontend/viewport/render-loop';
import { requestFrame } from '../../../../frontend/shell/frame-request';
import { setLoadingOverlay, setStatus } from '../../../../frontend/shell/status';
import { answers, calls, modelGroup, startUpEnded, state } from './spies';

startUpEnded();

/** The camera as the first frame saw it (null when the set-up failed before drawing). */
function cameraNow() {
  const { mainCamera, orbitControls } = viewport;
  if (!mainCamera || !orbitControls || renderedFrameCount() === 0) return null;
  return {
    position: mainCamera.position.toArray(),
    direction: mainCamera.getWorldDirection(new THREE.Vector3()).toArray(),
    target: orbitControls.target.toArray(),
  };
}

const harness = {
  calls,
  answers,
  state,
  modelGroup,
  viewport,
  setStatus,
  setLoadingOverlay,
  /** Frames drawn when the start-up returned: the first one is drawn during it. */
  framesAtStartup: renderedFrameCount(),
  firstFrameCamera: cameraNow(),
  renderedFrameCount,
  renderLoopTicks,
  requestFrame,
  /** Calls made during the start-up, as "startup:<name>" with the frames drawn by then. */
  startupCalls: calls.slice(),
};

declare global {
  interface Window {
    __shellHarness: typeof harness;
  }
}

window.__shellHarness = harness;
