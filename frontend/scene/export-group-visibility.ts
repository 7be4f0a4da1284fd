// The Show switch of an export group.
import { setStatus } from '../shell/status';
import { shellState } from '../shell/shell-operations';
import type { ExportGroup } from './model-types';
import { exportGroupLabel } from './export-groups';
import { sceneHooks } from './scene-hooks';

/** Shows or hides the group's meshes; hiding the group whose root bone holds the gizmo detaches it. */
export function setExportGroupVisible(group: ExportGroup, visible: boolean): void {
  group.visible = visible;
  for (const mesh of group.meshes) mesh.visible = visible;
  if (!visible && group.rootBone && shellState.selectedBone.get() === group.rootBone) sceneHooks.detachGizmo();
  setStatus(`${exportGroupLabel(group)} ${visible ? 'shown' : 'hidden'}.`);
}
