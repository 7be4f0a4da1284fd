// The page with this folder's entry.ts, which exposes the model scene's state to the suite.
import { buildProbePage } from '../probe-page-build';

export function buildSceneHarness(): Promise<string> {
  return buildProbePage('scene-harness', 'tests/e2e/support/scene-harness/entry.ts');
}
