// The page with this folder's entry.ts, which exposes the gizmo state to the suite.
import { buildProbePage } from '../probe-page-build';

export function buildGizmoProbe(): Promise<string> {
  return buildProbePage('gizmo-probe', 'tests/e2e/support/gizmo-probe/entry.ts');
}
