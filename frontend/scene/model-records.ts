// The loaded models: adding one (the end of every import road), resizing,
// removing one and clearing the scene. Each operation leaves the scene rig,
// rest pose, export groups, bone panel, pose history, smart-pose panel and
// the loaded-models text consistent again.
import { Group, type Object3D, type Vector3 } from 'three';
import { setStatus, setStatusWithNextFrame } from '../shell/status';
import { mainScene } from '../viewport/viewport-setup';
import type { ModelRecord } from './model-types';
import { disposeObjectTree } from './model-disposal';
import { copySmartPoses, findModelMetadata } from './model-metadata';
import {
  addedStatus,
  exportBaseNameFor,
  makeUniqueDisplayName,
  removedStatus,
  removeModelQuestion,
  SCENE_EXPORT_BASE,
} from './model-names';
import { collectModelParts, MODEL_ID_KEY, modelBoneUuids } from './model-parts';
import { clearSceneNativeRigs, forgetNativeRigsUnder } from '../rig/native-rig-registry';
import { clearRestPose, captureRestPose, forgetRestPose } from '../rig/rest-pose';
import { rebuildExportGroups } from './export-group-rebuild';
import { groundModel, centerModelGroup } from './scene-placement';
import { buildSceneRig, sceneRig, setSceneRig } from '../rig/scene-rig';
import { modelDepthError, objectTreeDepth } from '../rig/object-walk';
import { sceneListeners } from './scene-listeners';
import { findModelRecordById, MODEL_GROUP_NAME, sceneState } from './scene-state';
import { setSceneScaleSlider, updateLoadedModelsText, writeEmptySceneTexts } from './scene-texts';
import { takeSmartPoseId } from './smart-pose-ids';

const MIN_MODEL_SCALE = 0.1;
const MAX_MODEL_SCALE = 3;
const CLEARED_STATUS = 'All models cleared. Click Add Model to begin a new scene.';

/** A loader's result: a three.js object, or a glTF result whose `scene` is the model. */
export type LoadedModel = Object3D | { scene: Object3D };

function modelRootOf(loaded: LoadedModel): Object3D {
  const scene = (loaded as { scene?: Object3D }).scene;
  if (scene && scene.isObject3D) return scene;
  if ((loaded as Object3D).isObject3D) return loaded as Object3D;
  throw new Error('The loaded model holds no scene object.');
}

/** The model size of a factor: a number, 1 for 0 or no number, within 0.1 .. 3. */
export function clampModelScale(factor: unknown): number {
  const size = Number(factor);
  if (Number.isNaN(size) || size === 0) return 1;
  return Math.min(MAX_MODEL_SCALE, Math.max(MIN_MODEL_SCALE, size));
}

function refreshExportBaseName(): void {
  sceneState.exportBaseName = exportBaseNameFor(sceneState.modelRecords.map((record) => record.fileName));
}

function rebuildBonePanel(): void {
  sceneListeners().rebuildBonePanel(sceneRig ? sceneRig.bones : []);
}

/** Makes the model group on the first add. */
function ensureModelGroup(): Group {
  if (sceneState.modelGroup) return sceneState.modelGroup;
  if (!mainScene) throw new Error('The 3D viewport is not set up (missing mainScene)');
  const group = new Group();
  group.name = MODEL_GROUP_NAME;
  mainScene.add(group);
  sceneState.modelGroup = group;
  return group;
}

/**
 * Turns a loaded model into a record in the model group, whole or not at all:
 * when a step fails (`whenPlaced`, which runs once the model stands in the
 * scene, included), the model is taken out again and the error passes to the
 * caller. A model that nests deeper than the page can show is refused before
 * anything changes.
 */
export function addModel(loaded: LoadedModel, fileName: string, whenPlaced?: () => void): ModelRecord {
  const root = modelRootOf(loaded);
  const listeners = sceneListeners();
  const groupPosition = sceneState.modelGroup?.position.clone() ?? null;
  let record: ModelRecord | null = null;
  let takeBackSmartPoses: (() => void) | null = null;
  let takeBackHistory: (() => void) | null = null;
  try {
    const depthError = modelDepthError(objectTreeDepth(root));
    if (depthError) throw depthError;
    const displayName = makeUniqueDisplayName(fileName, sceneState.modelRecords.map((other) => other.displayName));
    const metadata = findModelMetadata(root);

    const id = sceneState.nextModelId;
    sceneState.nextModelId += 1;
    const smartPoses = copySmartPoses(metadata, takeSmartPoseId);

    root.name = displayName;
    root.userData[MODEL_ID_KEY] = id;
    const { meshes, bones, boneUuids } = collectModelParts(root, id);
    record = { id, fileName, displayName, object: root, modelScale: 1, meshes, bones, boneUuids, smartPoses };

    const group = ensureModelGroup();
    root.position.set(0, 0, 0);
    root.scale.set(1, 1, 1);
    group.add(root);
    sceneState.modelRecords.push(record);

    takeBackHistory = listeners.clearPoseHistory(false);
    setSceneRig(buildSceneRig(group));
    captureRestPose();
    rebuildExportGroups();
    rebuildBonePanel();

    takeBackSmartPoses = listeners.smartPoseModelAdded(record);
    listeners.refreshSmartPosesPanel();

    setSceneScaleSlider(group.scale.x || 1);
    groundModel(root);
    centerModelGroup();
    whenPlaced?.();

    refreshExportBaseName();
    updateLoadedModelsText();
    // The status and the overlay's end come with the first picture of the model.
    setStatusWithNextFrame(addedStatus(displayName, sceneState.modelRecords.length));
  } catch (error) {
    try {
      withdrawModel(root, record?.boneUuids ?? [], { smartPoses: takeBackSmartPoses, history: takeBackHistory }, groupPosition);
    } catch (withdrawError) {
      console.error('Quillmoor3D: a model whose add failed could not be taken out again.', withdrawError);
    }
    throw error;
  }
  return record;
}

/**
 * Takes the model of `root` out of the scene: off the gizmo, out of the model
 * group (its resources disposed) and the records, its rest pose, bone controls
 * and native rigs forgotten. The caller rebuilds what depends on the set of
 * models.
 */
function takeOutModel(root: Object3D, recordBoneUuids: Iterable<string>): void {
  const boneUuids = modelBoneUuids(root, recordBoneUuids);
  const listeners = sceneListeners();
  const gizmoBone = listeners.selectedBone();
  if (gizmoBone && boneUuids.has(gizmoBone.uuid)) listeners.detachGizmo();

  root.removeFromParent();
  disposeObjectTree(root);
  const index = sceneState.modelRecords.findIndex((record) => record.object === root);
  if (index >= 0) sceneState.modelRecords.splice(index, 1);
  forgetRestPose(boneUuids);
  listeners.forgetBoneControls(boneUuids);
  forgetNativeRigsUnder(root);
}

/** The scene rig, export groups, bone panel, export name and loaded-models text after a model went. */
function rebuildAfterRemoval(): void {
  setSceneRig(buildSceneRig(sceneState.modelGroup));
  rebuildExportGroups();
  rebuildBonePanel();
  refreshExportBaseName();
  updateLoadedModelsText();
  sceneListeners().refreshSmartPosesPanel();
}

/** How to take back what an add did to the smart poses and the pose history, once it did it. */
interface AddTakeBacks {
  smartPoses: (() => void) | null;
  history: (() => void) | null;
}

/**
 * Undoes an add that failed on the way: the scene, the panels, the active
 * smart-pose model and the pose history (undo, redo and the checkpoint) are
 * as they were before it, the model group back at its place or gone again
 * when this add made it. What stays done: the ids the add took, a slider or
 * gizmo gesture under way that its clearing of the history forgot (it makes
 * no step), and the camera when the add had framed the scene. Writes no status.
 */
function withdrawModel(root: Object3D, recordBoneUuids: Iterable<string>, takeBacks: AddTakeBacks, groupPosition: Vector3 | null): void {
  takeOutModel(root, recordBoneUuids);
  if (sceneState.modelRecords.length === 0) {
    emptyScene();
  } else {
    takeBacks.smartPoses?.();
    if (groupPosition) sceneState.modelGroup?.position.copy(groupPosition);
    rebuildAfterRemoval();
  }
  takeBacks.history?.();
}

/** Sets one model's own size (clamped to 0.1 .. 3) and sets it back on the floor. */
export function setModelSize(modelId: number | string, factor: unknown): void {
  const record = findModelRecordById(modelId);
  if (!record || !record.object) return;
  const size = clampModelScale(factor);
  record.modelScale = size;
  record.object.scale.set(size, size, size);
  groundModel(record.object);
  sceneState.modelGroup?.updateMatrixWorld(true);
  setStatus(`${record.displayName} resized to ${size.toFixed(2)}\u00d7.`);
}

/** Size 1 again, with the model's Entire Model Size slider moved back. */
export function resetModelSize(modelId: number | string): void {
  const record = findModelRecordById(modelId);
  if (!record) return;
  setModelSize(record.id, 1);
  const slider = document.querySelector(`#boneControls input[type="range"][data-model-resize-id="${record.id}"]`);
  if (slider instanceof HTMLInputElement) {
    slider.value = '1';
    sceneListeners().updateSliderLabel(slider);
  }
}

/** Removes one model after the user confirms; the last one ends in Clear All. */
export function deleteModel(modelId: number | string): void {
  const record = findModelRecordById(modelId);
  if (!record || !record.object) return;
  if (!window.confirm(removeModelQuestion(record.displayName))) return;

  takeOutModel(record.object, record.boneUuids);
  sceneListeners().clearPoseHistory(true);

  if (sceneState.modelRecords.length === 0) {
    clearAllModels();
    return;
  }
  sceneListeners().smartPoseModelRemoved(record);
  rebuildAfterRemoval();
  setStatus(removedStatus(record.displayName, sceneState.modelRecords.length));
}

/** Clear All without its status: no model group, records, rig, rest pose, controls, groups or history. */
function emptyScene(): void {
  const listeners = sceneListeners();
  listeners.detachGizmo();
  const group = sceneState.modelGroup;
  if (group) {
    group.removeFromParent();
    disposeObjectTree(group);
  }
  sceneState.modelGroup = null;
  setSceneRig(null);
  sceneState.exportBaseName = SCENE_EXPORT_BASE;
  sceneState.modelRecords.length = 0;
  clearRestPose();
  listeners.clearBoneControls();
  sceneState.exportGroups.length = 0;
  clearSceneNativeRigs();
  listeners.clearPoseHistory(true);

  writeEmptySceneTexts();
  listeners.smartPosesCleared();
  updateLoadedModelsText();
}

/** Empties the scene (no confirmation); ids and smart-pose ids keep counting. */
export function clearAllModels(): void {
  emptyScene();
  setStatus(CLEARED_STATUS);
}
