// Rebuilds the scene's export groups after a model is added or removed.
import type { ExportGroup } from './model-types';
import { buildExportGroups } from './export-groups';
import { renderExportObjectList } from './object-list';
import { findOwningModelRecord, sceneState } from './scene-state';

/** Hides the meshes of every group whose Show state is off, so the two agree. */
function applyShowState(groups: readonly ExportGroup[]): void {
  for (const group of groups) {
    if (!group.visible) for (const mesh of group.meshes) mesh.visible = false;
  }
}

/**
 * Regroups the scene's meshes and renders the object list. Export ticks go
 * back to the main groups. Show carries over by group key: a group that its
 * Show switch hid stays hidden (meshes hidden, box unticked); every other
 * group is shown, its meshes left as they are.
 */
export function rebuildExportGroups(): void {
  const hiddenKeys = new Set(sceneState.exportGroups.filter((group) => !group.visible).map((group) => group.key));
  const groups = buildExportGroups(sceneState.modelGroup, sceneState.modelRecords, findOwningModelRecord, (key) =>
    hiddenKeys.has(key),
  );
  // In place: readers may hold the list itself.
  sceneState.exportGroups.splice(0, sceneState.exportGroups.length, ...groups);
  applyShowState(sceneState.exportGroups);
  renderExportObjectList();
}
