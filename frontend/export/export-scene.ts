// What the export reads of the model scene, gathered at the moment a dialog
// opens or a run starts.
import type { Object3D } from 'three';
import type { ExportGroup } from '../scene/model-types';
import { sceneRig } from '../rig/scene-rig';
import { sceneState } from '../scene/scene-state';
import type { ExportBaseSource } from './export-names';
import type { ExportSelectionSource } from './export-plan';
import type { ExportGroupLike } from './export-types';

export interface ExportScene<G extends ExportGroupLike = ExportGroupLike> extends ExportSelectionSource, ExportBaseSource {
  readonly modelGroup: Object3D | null | undefined;
  readonly exportGroups: readonly G[];
  /** Refreshes every skeleton and every native rig's CPU-skinned mesh; absent without a rig. */
  readonly sceneRig: { update(): void } | null | undefined;
}

/** The live scene: model group, export groups, model list, export base name and scene rig. */
export function currentExportScene(): ExportScene<ExportGroup> {
  return {
    modelGroup: sceneState.modelGroup,
    exportGroups: sceneState.exportGroups,
    modelRecords: sceneState.modelRecords,
    exportBaseName: sceneState.exportBaseName,
    sceneRig,
  };
}
