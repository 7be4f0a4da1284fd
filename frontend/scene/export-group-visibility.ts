// The Show switch of an export group.
import { setStatus } from '../shell/status';
import type { ExportGroup } from './model-types';
import { exportGroupLabel } from './export-groups';
import { sceneListeners } from './scene-listeners';

/** Shows or hides the group's meshes; hiding the group whose root bone holds the gizmo detaches it. */
export function setExportGroupVisible(group: ExportGroup, visible: boolean): void {
  group.visible = visible;
  for (const mesh of group.meshes) mesh.visible = visible;
  const listeners = sceneListeners();
  if (!visible && group.rootBone && listeners.selectedBone() === group.rootBone) listeners.detachGizmo();
  setStatus(`${exportGroupLabel(group)} ${visible ? 'shown' : 'hidden'}.`);
}
