// The page with this folder's entry.ts, which exposes the camera and the backdrop's scene objects to the suite.
import { buildProbePage } from '../probe-page-build';

export function buildViewportExtrasHarness(): Promise<string> {
  return buildProbePage('viewport-extras-harness', 'tests/e2e/support/viewport-extras-harness/entry.ts');
}
