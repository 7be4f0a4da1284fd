// The page with this folder's entry.ts, which exposes the posing state to the suite.
import { buildProbePage } from '../probe-page-build';

export function buildPosingProbe(): Promise<string> {
  return buildProbePage('posing-probe', 'tests/e2e/support/posing-probe/entry.ts');
}
