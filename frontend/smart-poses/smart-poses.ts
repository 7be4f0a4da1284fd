// The smart-pose panel and its actions: the built-in poses of the active model,
// applied in full as one undo step, blended with Pose Amount, cleared back to
// rest, with a warning before a pose replaces unsaved changes. Smart poses
// only write bone controls and then apply the pose; root bones are never touched.
// The active model, the selected and the pending pose and the Pose Amount
// slider are written here alone: the scene, the gizmos and Reset Pose tell this
// module what happened.
import type { Bone } from 'three';
import { boneControlsByUuid, resetBoneControlValues } from '../posing/bone-controls';
import { isRootBone } from '../scene/name-rules';
import { applyPose } from '../posing/pose-application';
import type { ModelRecord, SmartPose } from '../scene/model-types';
import { findOwningModelRecord, sceneState } from '../scene/scene-state';
import { pageElements } from '../shell/page-elements';
import { selectedBone } from '../posing/gizmos';
import { getPoseBaseline, recordHistoryStep, setPoseBaseline, snapshotsEqual, takePoseSnapshot } from '../history/pose-history';
import { syncPoseSliders } from '../history/slider-sync';
import { smartPoseTargets } from './smart-pose-targets';
import { poseAmountFromSlider, poseAmountLabel, writeBlendedControl } from './smart-pose-blend';
import { pickActiveSmartPoseModel } from './smart-pose-active-model';
import {
  appliedPoseText,
  BLEND_POSE_TEXT,
  CHOOSE_POSE_TEXT,
  NO_ACTIVE_MODEL_NAME,
  smartPoseCountText,
  smartPoseListMarkup,
} from './smart-pose-panel-markup';

let activeSmartPoseModelId: number | null = null;
let selectedSmartPoseId: number | null = null;
let pendingSmartPoseId: number | null = null;

/** The pose waiting behind the unsaved-changes dialog. */
export function pendingSmartPose(): number | null {
  return pendingSmartPoseId;
}

/** Read-only views of the smart-pose state. */
export const smartPoseState = {
  activeSmartPoseModelId: (): number | null => activeSmartPoseModelId,
  selectedSmartPoseId: (): number | null => selectedSmartPoseId,
  pendingSmartPoseId: pendingSmartPose,
};

function getActiveSmartPoseModel(): ModelRecord | null {
  const bone = selectedBone();
  return pickActiveSmartPoseModel(sceneState.modelRecords, activeSmartPoseModelId, bone ? findOwningModelRecord(bone) : null);
}

function activePose(poseId: number | null): { model: ModelRecord; pose: SmartPose } | null {
  const model = getActiveSmartPoseModel();
  const pose = poseId === null ? undefined : model?.smartPoses.find((candidate) => candidate.id === poseId);
  return model && pose ? { model, pose } : null;
}

/** Writes the model's display name, or "None", into the active-model line. */
function showActiveSmartPoseModel(record: ModelRecord | null = null): void {
  const line = pageElements.activeSmartPoseModel;
  if (!line) return;
  const name = record ? record.displayName : NO_ACTIVE_MODEL_NAME;
  const slot = line.querySelector('.active-model-name');
  if (slot) slot.textContent = name;
  else line.textContent = `Active Model: ${name}`;
}

function setPanelStatus(text: string): void {
  if (pageElements.customerSmartPoseStatus) pageElements.customerSmartPoseStatus.textContent = text;
}

function setPoseAmountSlider(percent: number): void {
  const { customerSmartPosePreview: slider, customerSmartPosePreviewValue: label } = pageElements;
  if (slider) slider.value = String(percent);
  if (label) label.textContent = poseAmountLabel(percent / 100);
}

/**
 * A model was added: one with poses becomes the active model. Returns how to
 * take that back when the add fails later on.
 */
export function smartPoseModelAdded(record: ModelRecord): () => void {
  const before = activeSmartPoseModelId;
  if (record.smartPoses.length > 0) activeSmartPoseModelId = record.id;
  return () => {
    activeSmartPoseModelId = before;
  };
}

/** A model was removed: when it was the active one, the first remaining model with poses takes over. */
export function smartPoseModelRemoved(record: ModelRecord): void {
  if (activeSmartPoseModelId !== record.id) return;
  const next = sceneState.modelRecords.find((other) => other.smartPoses.length > 0);
  activeSmartPoseModelId = next ? next.id : null;
  selectedSmartPoseId = null;
}

/** Every model went: no active model, no selected pose. */
export function smartPosesCleared(): void {
  activeSmartPoseModelId = null;
  selectedSmartPoseId = null;
  showActiveSmartPoseModel(null);
}

/** The gizmo went to a bone of `record`: its poses are shown, none selected. */
export function showSmartPosesOf(record: ModelRecord): void {
  activeSmartPoseModelId = record.id;
  selectedSmartPoseId = null;
  refreshSmartPosesPanel();
}

/** Reset Pose ran: no pose is selected any more and Pose Amount is back at 0. */
export function smartPosesAfterPoseReset(): void {
  selectedSmartPoseId = null;
  setPoseAmountSlider(0);
  refreshSmartPosesPanel();
}

/** Renders the panel for the active model; hidden when it has no poses. */
export function refreshSmartPosesPanel(): void {
  const model = getActiveSmartPoseModel();
  const poses = model?.smartPoses ?? [];
  const { smartPosesPanel: panel, customerSmartPoseModelName: countText, customerSmartPoseList: list } = pageElements;
  if (!model || poses.length === 0) {
    if (panel) panel.style.display = 'none';
    showActiveSmartPoseModel(null);
    return;
  }
  if (panel) panel.style.display = 'block';
  activeSmartPoseModelId = model.id;
  showActiveSmartPoseModel(model);
  if (countText) countText.textContent = smartPoseCountText(model.displayName, poses.length);
  if (list) list.innerHTML = smartPoseListMarkup(poses, selectedSmartPoseId);
  const selected = selectedSmartPoseId !== null && poses.some((pose) => pose.id === selectedSmartPoseId);
  if (pageElements.customerSmartPosePreview) pageElements.customerSmartPosePreview.disabled = !selected;
  if (pageElements.clearCustomerSmartPoseButton) pageElements.clearCustomerSmartPoseButton.disabled = !selected;
  setPanelStatus(selected ? BLEND_POSE_TEXT : CHOOSE_POSE_TEXT);
}

/** Whether the current pose differs from the last saved or applied one (never before the first). */
export function hasUnsavedPoseChanges(): boolean {
  const current = takePoseSnapshot();
  const baseline = getPoseBaseline();
  if (!current || !baseline) return false;
  return !snapshotsEqual(current, baseline);
}

function openSmartPoseWarning(poseId: number, name: string): void {
  pendingSmartPoseId = poseId;
  if (pageElements.pendingSmartPoseName) pageElements.pendingSmartPoseName.textContent = name;
  pageElements.smartPoseWarningModal?.classList.add('show');
}

export function closeSmartPoseWarning(): void {
  pendingSmartPoseId = null;
  pageElements.smartPoseWarningModal?.classList.remove('show');
}

export function chooseSmartPose(poseId: number): void {
  const found = activePose(poseId);
  if (!found) return;
  if (hasUnsavedPoseChanges()) openSmartPoseWarning(poseId, found.pose.name);
  else applySmartPose(poseId);
}

/** The controls of the model's bones back to the defaults; sliders and bones are left to the caller. */
function resetModelBoneControls(model: ModelRecord, skipRootBones = false): void {
  for (const bone of model.bones) {
    const control = boneControlsByUuid.get(bone.uuid);
    if (!control || (skipRootBones && isRootBone(bone))) continue;
    resetBoneControlValues(control);
  }
}

/** The model's non-root bones from rest, then the pose's entries at amount t; then sliders and bones. */
export function blendSmartPose(model: ModelRecord, pose: SmartPose, amount: number): void {
  resetModelBoneControls(model, true);
  const hasControl = (bone: Bone) => boneControlsByUuid.has(bone.uuid);
  for (const { bone, entry } of smartPoseTargets(model.bones, pose, hasControl)) {
    writeBlendedControl(boneControlsByUuid.get(bone.uuid)!, entry, amount);
  }
  syncPoseSliders();
  applyPose();
}

/** The pose at 100 % as one undo step; it becomes the selected pose and the baseline. */
export function applySmartPose(poseId: number): void {
  const found = activePose(poseId);
  if (!found) return;
  const before = takePoseSnapshot();
  selectedSmartPoseId = poseId;
  setPoseAmountSlider(100);
  blendSmartPose(found.model, found.pose, 1);
  recordHistoryStep(before);
  setPoseBaseline(takePoseSnapshot());
  refreshSmartPosesPanel();
  setPanelStatus(appliedPoseText(found.pose.name));
}

/** Pose Amount's input: the selected pose at the slider's amount; the baseline stays. */
export function applyPoseAmount(): void {
  const found = activePose(selectedSmartPoseId);
  const slider = pageElements.customerSmartPosePreview;
  if (!found || !slider) return;
  const amount = poseAmountFromSlider(slider.value);
  if (pageElements.customerSmartPosePreviewValue) pageElements.customerSmartPosePreviewValue.textContent = poseAmountLabel(amount);
  blendSmartPose(found.model, found.pose, amount);
}

/** Every non-root bone of the active model back to rest as one undo step. */
export function clearSmartPose(): void {
  const model = getActiveSmartPoseModel();
  if (!model) return;
  const before = takePoseSnapshot();
  resetModelBoneControls(model, true);
  selectedSmartPoseId = null;
  setPoseAmountSlider(0);
  syncPoseSliders();
  applyPose();
  recordHistoryStep(before);
  setPoseBaseline(takePoseSnapshot());
  refreshSmartPosesPanel();
}
