// The page's own start-up, then `window.__sceneHarness`: read access to the
// model scene and the camera, and its operations (only in this test build).
import '../../../../frontend/main';
import { Box3, Vector3, type Object3D } from 'three';
import { sceneState } from '../../../../frontend/scene/scene-state';
import { sceneRig } from '../../../../frontend/rig/scene-rig';
import { sceneNativeRigs } from '../../../../frontend/rig/native-rig-registry';
import { restQuaternions } from '../../../../frontend/rig/rest-pose';
import { deleteModel, resetModelSize, setModelSize } from '../../../../frontend/scene/model-records';
import { mainCamera, orbitControls } from '../../../../frontend/viewport/viewport-setup';

type Triple = [number, number, number];

/** The world box of every vertex as a frame draws it (a render's matrix update first, skinned vertices posed). */
function box(object: Object3D | null | undefined): { min: Triple; max: Triple } | null {
  if (!object) return null;
  let top = object;
  while (top.parent) top = top.parent;
  top.updateMatrixWorld(true);
  const found = new Box3().setFromObject(object, true);
  return { min: found.min.toArray() as Triple, max: found.max.toArray() as Triple };
}

const harness = {
  sceneState,
  modelOperations: { deleteModel, setModelSize, resetModelSize },
  sceneNativeRigs,
  restQuaternions,
  sceneRigBoneCount: () => sceneRig?.bones.length ?? null,
  /** World box of the model group, or of the root of the model at `index`. */
  box: (index?: number) => box(index === undefined ? sceneState.modelGroup : sceneState.modelRecords[index]?.object),
  group: () => {
    const group = sceneState.modelGroup;
    return group ? { position: group.position.toArray() as Triple, scale: group.scale.toArray() as Triple } : null;
  },
  camera: () => ({
    position: (mainCamera?.position.toArray() ?? []) as Triple,
    target: (orbitControls?.target.toArray() ?? []) as Triple,
    near: mainCamera?.near ?? null,
    far: mainCamera?.far ?? null,
  }),
  records: () =>
    sceneState.modelRecords.map((record) => ({
      id: record.id,
      fileName: record.fileName,
      displayName: record.displayName,
      rootName: record.object.name,
      parentIsGroup: record.object.parent === sceneState.modelGroup,
      meshes: record.meshes.length,
      bones: record.bones.length,
      modelScale: record.modelScale,
      smartPoses: record.smartPoses.map((pose) => ({ id: pose.id, name: pose.name, bones: pose.bones.length })),
    })),
  groups: () =>
    sceneState.exportGroups.map((group) => ({
      name: group.name,
      displayName: group.displayName,
      exportLabel: group.exportLabel,
      selected: group.selected,
      visible: group.visible,
      meshesVisible: group.meshes.map((mesh) => mesh.visible),
    })),
  /**
   * Makes the next rebuild of the bone panel or of the smart-pose panel throw
   * (to check that a failed add leaves nothing): the first write of the panel's
   * markup or look fails once.
   */
  failPanelOnce: (panel: 'bone panel' | 'smart-pose panel') => {
    const element = document.getElementById(panel === 'bone panel' ? 'boneControls' : 'smartPosesPanel')!;
    const property = panel === 'bone panel' ? 'innerHTML' : 'style';
    Object.defineProperty(element, property, {
      configurable: true,
      get() {
        delete (element as unknown as Record<string, unknown>)[property];
        throw new Error(`the ${panel} failed on purpose`);
      },
      set() {
        delete (element as unknown as Record<string, unknown>)[property];
        throw new Error(`the ${panel} failed on purpose`);
      },
    });
  },
  /** What a failed add must leave as it was. */
  sceneParts: () => ({
    records: sceneState.modelRecords.map((record) => record.displayName),
    groupChildren: sceneState.modelGroup?.children.map((child) => child.name) ?? null,
    groupPosition: sceneState.modelGroup?.position.toArray() ?? null,
    rigs: sceneNativeRigs.length,
    rest: restQuaternions.size,
    rigBones: sceneRig?.bones.length ?? null,
    exportGroups: sceneState.exportGroups.map((group) => group.displayName),
    exportRows: document.querySelectorAll('#exportObjectList .export-object-row').length,
    boneCards: document.querySelectorAll('#boneControls .bone-card').length,
    boneControls: document.getElementById('boneControls')!.innerHTML.length,
    loaded: document.getElementById('loadedFileName')!.textContent,
  }),
  /** Moves the model group in world space (to check Ground and Center). */
  moveGroup: (x: number, y: number, z: number) => sceneState.modelGroup?.position.add(new Vector3(x, y, z)),
};

declare global {
  interface Window {
    __sceneHarness: typeof harness;
  }
}

window.__sceneHarness = harness;
