// State of the model scene shared with posing, history, smart poses and the
// export. The scene's operations (model-records.ts and its neighbours) are the
// only writers; everyone else reads.
import type * as THREE from 'three';
import type { ExportGroup, ModelRecord } from './model-types';

/** Name of the group that holds every model root. */
export const MODEL_GROUP_NAME = 'Quillmoor3D_Multi_Model_Scene';

export const sceneState = {
  /** Holds every model root; null before the first add and after Clear All. */
  modelGroup: null as THREE.Group | null,
  /** Loaded models in load order. */
  modelRecords: [] as ModelRecord[],
  /** The id of the next record: 1 at page start, never reset. */
  nextModelId: 1,
  /** Export groups in the order the depth-first walk of the model group meets them. */
  exportGroups: [] as ExportGroup[],
  /** The file name that seeds the export's file names. */
  exportBaseName: 'scene.glb',
};

/** The group that holds every model root; null before the first add and after Clear All. */
export function currentModelGroup(): THREE.Group | null {
  return sceneState.modelGroup;
}

/** The record whose id equals `id` as a number, or null. */
export function findModelRecordById(id: number | string | null | undefined): ModelRecord | null {
  const wanted = Number(id);
  if (!Number.isFinite(wanted)) return null;
  return sceneState.modelRecords.find((record) => record.id === wanted) ?? null;
}

/**
 * The model that owns `object`: climbing from it through its parents, the
 * record named by the first `quillmoorModelRecordId` met, or null.
 */
export function findOwningModelRecord(object: THREE.Object3D | null | undefined): ModelRecord | null {
  for (let current = object; current; current = current.parent) {
    const id: unknown = current.userData?.['quillmoorModelRecordId'];
    if (id !== undefined && id !== null) {
      return sceneState.modelRecords.find((record) => record.id === id) ?? null;
    }
  }
  return null;
}

/**
 * The export group rooted at `bone` or at the nearest bone above it; none once
 * the climb leaves the bones.
 */
export function findExportGroupOfBone(bone: THREE.Bone | null | undefined): ExportGroup | null {
  for (let current: THREE.Object3D | null | undefined = bone; current && (current as THREE.Bone).isBone; current = current.parent) {
    const group = sceneState.exportGroups.find((candidate) => candidate.rootBone === current);
    if (group) return group;
  }
  return null;
}
