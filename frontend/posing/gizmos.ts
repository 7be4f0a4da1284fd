// The rotate and move gizmos on the selected bone: attaching in one of three
// modes, the card buttons and the label that show it, the move-all switch, and
// writing each drag step back into the bone's control.
import type { Bone } from 'three';
import type { TransformControls } from 'three/examples/jsm/controls/TransformControls.js';
import { pageRestPose } from '../rig/rest-pose';
import { sceneRig } from '../rig/scene-rig';
import type { ModelRecord } from '../scene/model-types';
import { findOwningModelRecord } from '../scene/scene-state';
import { pageElements } from '../shell/page-elements';
import { moveGizmo, rotateGizmo } from '../viewport/viewport-setup';
import { boneControlsByUuid } from './bone-controls';
import { isRootBone } from '../scene/name-rules';
import { bonePanelElement, buildBonePanel, pageElementById, updateBoneListText } from './bone-panel';
import {
  attachedButtonText,
  attachedGizmoMode,
  gizmoBoneName,
  gizmoLabelText,
  gizmoSetupFor,
  idleButtonText,
  noGizmoLabel,
  toggledGizmoMode,
  type GizmoMode,
  type GizmoModeRequest,
  type GizmoPlan,
} from './gizmo-modes';
import { moveWriteBack, rotationWriteBack } from './gizmo-write-back';
import { escapeSelectorValue, setBoneSliderValue } from './pose-application';

export const gizmoState = {
  selectedBone: null as Bone | null,
  selectedGizmoButton: null as HTMLElement | null,
  gizmoMode: null as GizmoMode | null,
  moveAllEnabled: false,
  gizmoDragging: false,
};

/** What the gizmos tell the subsystems above posing. */
export interface GizmoListeners {
  /** The gizmo went to a bone of this model. */
  gizmoBoneSelected(record: ModelRecord): void;
}

let listeners: GizmoListeners | null = null;

/** Joins the gizmos to their listeners; once, at page start-up. */
export function connectGizmos(given: GizmoListeners): void {
  if (listeners) throw new Error('The gizmos are already connected');
  listeners = given;
}

function gizmoListeners(): GizmoListeners {
  if (!listeners) throw new Error('The gizmos are not connected to the smart poses');
  return listeners;
}

/** The bone that holds the gizmo, if any. */
export function selectedBone(): Bone | null {
  return gizmoState.selectedBone;
}

/** The card button that holds the gizmo, if any. */
export function selectedGizmoButton(): HTMLElement | null {
  return gizmoState.selectedGizmoButton;
}

export function currentGizmoMode(): GizmoMode | null {
  return gizmoState.gizmoMode;
}

/** The move-all switch changed. */
export function setMoveAllEnabled(enabled: boolean): void {
  gizmoState.moveAllEnabled = enabled;
}

/** A gizmo drag began (true) or ended (false). */
export function setGizmoDragging(dragging: boolean): void {
  gizmoState.gizmoDragging = dragging;
}

export const selectedCardClass = 'selected-bone-card';
const activeModelCardClass = 'active-model-tab';

function sceneRigBone(uuid: string): Bone | null {
  return sceneRig?.bones.find((bone) => bone.uuid === uuid) ?? null;
}

export function isBoneMovable(bone: Bone): boolean {
  return isRootBone(bone) || gizmoState.moveAllEnabled;
}

function writeGizmoLabel(text: string): void {
  const label = pageElements.selectedBoneName ?? pageElementById('selectedBoneName');
  if (label) label.textContent = text;
}

function boneCards(): HTMLElement[] {
  const panel = bonePanelElement();
  return panel ? [...panel.querySelectorAll<HTMLElement>('details.bone-card')] : [];
}

/** The class `active-model-tab` on the first root card of that model only (none: on no card). */
function markActiveModelCard(modelId: number | null | undefined): void {
  for (const card of boneCards()) card.classList.remove(activeModelCardClass);
  if (modelId === null || modelId === undefined) return;
  const card = bonePanelElement()?.querySelector<HTMLElement>(
    `details.bone-card[data-group-id="roots"][data-model-record-id="${escapeSelectorValue(String(modelId))}"]`,
  );
  card?.classList.add(activeModelCardClass);
}

function hideGizmo(gizmo: TransformControls | undefined): void {
  if (!gizmo) return;
  gizmo.detach();
  gizmo.visible = false;
  gizmo.showX = true;
  gizmo.showY = true;
  gizmo.showZ = true;
}

function setUpGizmo(gizmo: TransformControls | undefined, plan: GizmoPlan | null, bone: Bone): void {
  if (!gizmo) return;
  if (!plan) {
    hideGizmo(gizmo);
    return;
  }
  gizmo.setMode(plan.mode);
  gizmo.setSpace(plan.space);
  gizmo.setSize(plan.size);
  [gizmo.showX, gizmo.showY, gizmo.showZ] = plan.axes;
  gizmo.attach(bone);
  gizmo.visible = plan.visible;
}

/** Takes both gizmos off their bone, gives the holding button its idle text back and clears the marks. */
export function detachGizmo(): void {
  const button = gizmoState.selectedGizmoButton;
  if (button) {
    button.classList.remove('active');
    button.textContent = idleButtonText(
      button.hasAttribute('data-turn-gizmo-uuid'),
      isRootBone(gizmoState.selectedBone),
      gizmoState.moveAllEnabled,
    );
  }
  hideGizmo(rotateGizmo);
  hideGizmo(moveGizmo);
  gizmoState.selectedBone = null;
  gizmoState.selectedGizmoButton = null;
  gizmoState.gizmoMode = null;
  markActiveModelCard(null);
  for (const card of boneCards()) card.classList.remove(selectedCardClass);
  writeGizmoLabel(noGizmoLabel);
}

/** The button's look while it holds the gizmo in the current mode. */
function markHoldingButton(button: HTMLElement, bone: Bone, mode: GizmoMode): void {
  button.classList.add('active');
  button.textContent = attachedButtonText(mode, isBoneMovable(bone));
}

/** Attaches the gizmo to the bone, always after a full detach. */
export function attachGizmo(bone: Bone, button: HTMLElement | null, requestedMode?: GizmoModeRequest): void {
  detachGizmo();
  gizmoState.selectedBone = bone;

  const record = findOwningModelRecord(bone);
  if (record) gizmoListeners().gizmoBoneSelected(record);
  gizmoState.selectedGizmoButton = button ?? null;
  markActiveModelCard(record ? record.id : null);

  const isRoot = isRootBone(bone);
  const mode = attachedGizmoMode(isRoot, requestedMode);
  gizmoState.gizmoMode = mode;
  const movable = isBoneMovable(bone);
  const setup = gizmoSetupFor(mode, movable);
  setUpGizmo(rotateGizmo, setup.rotate, bone);
  setUpGizmo(moveGizmo, setup.move, bone);
  writeGizmoLabel(gizmoLabelText(mode, gizmoBoneName(bone.name, isRoot), movable));

  if (button) markHoldingButton(button, bone, mode);
}

/** A card's gizmo or turn button: shows, switches or hides the gizmo on its bone. */
export function toggleBoneGizmo(uuid: string, button: HTMLElement | null, requestedMode?: GizmoModeRequest): void {
  if (!sceneRig || !rotateGizmo) return;
  const bone = sceneRigBone(uuid);
  if (!bone) return;
  const mode = toggledGizmoMode(isRootBone(bone), requestedMode);
  if (gizmoState.selectedBone === bone && gizmoState.gizmoMode === mode) detachGizmo();
  else attachGizmo(bone, button, mode === 'turn' ? 'turn' : undefined);
}

/** Every card's Move block and idle gizmo button in line with the move-all switch. */
export function refreshMoveControls(): void {
  for (const card of boneCards()) {
    const bone = sceneRigBone(card.dataset.boneUuid ?? '');
    if (!bone) continue;
    const isRoot = isRootBone(bone);
    card.querySelector('.optional-move-controls')?.classList.toggle('move-disabled', !isRoot && !gizmoState.moveAllEnabled);
    const button = card.querySelector<HTMLElement>('button[data-gizmo-uuid]');
    if (button && bone !== gizmoState.selectedBone) button.textContent = idleButtonText(false, isRoot, gizmoState.moveAllEnabled);
  }
}

/**
 * After the bone panel is rebuilt: the new card of the bone that holds the
 * gizmo takes over as its button, so the button reads what its next press
 * does and the model card keeps its mark. A bone that lost its card keeps the
 * gizmo with no button (its model is still loaded; the toggle goes by bone
 * and mode).
 */
function reattachGizmoButton(): void {
  const bone = gizmoState.selectedBone;
  const mode = gizmoState.gizmoMode;
  if (!bone || !mode) return;
  const card = bonePanelElement()?.querySelector<HTMLElement>(
    `details.bone-card[data-bone-uuid="${escapeSelectorValue(bone.uuid)}"]`,
  );
  const selector = mode === 'turn' ? 'button[data-turn-gizmo-uuid]' : 'button[data-gizmo-uuid]';
  const button = card?.querySelector<HTMLElement>(selector) ?? null;
  gizmoState.selectedGizmoButton = button;
  if (button) markHoldingButton(button, bone, mode);
  markActiveModelCard(findOwningModelRecord(bone)?.id ?? null);
}

/** The bone panel for a new set of models, with the gizmo's bone keeping its marked button. */
export function rebuildBonePanel(bones: readonly Bone[]): void {
  buildBonePanel(bones, gizmoState.moveAllEnabled);
  reattachGizmoButton();
  updateBoneListText();
}

/** Rotate gizmo step: the exact turn as the gizmo quaternion, the angles on the Rotation sliders. */
export function captureRotateGizmoChange(): void {
  const bone = gizmoState.selectedBone;
  if (!bone) return;
  const control = boneControlsByUuid.get(bone.uuid);
  const restRotation = pageRestPose.restRotations.get(bone.uuid);
  const restQuaternion = pageRestPose.restQuaternions.get(bone.uuid);
  if (!control || !restRotation || !restQuaternion) return;
  const { gizmoQuaternion, angles } = rotationWriteBack(restQuaternion, restRotation, bone.quaternion, bone.rotation);
  control.gizmoQuaternion.copy(gizmoQuaternion);
  control.hasGizmoQuaternion = true;
  [control.rx, control.ry, control.rz] = angles;
  setBoneSliderValue(bone.uuid, 'rx', control.rx);
  setBoneSliderValue(bone.uuid, 'ry', control.ry);
  setBoneSliderValue(bone.uuid, 'rz', control.rz);
}

/** Move gizmo step: the offset from rest on the Move sliders. */
export function captureMoveGizmoChange(): void {
  const bone = gizmoState.selectedBone;
  if (!bone) return;
  const control = boneControlsByUuid.get(bone.uuid);
  const restPosition = pageRestPose.restPositions.get(bone.uuid);
  if (!control || !restPosition) return;
  [control.tx, control.ty, control.tz] = moveWriteBack(bone.position, restPosition);
  setBoneSliderValue(bone.uuid, 'tx', control.tx);
  setBoneSliderValue(bone.uuid, 'ty', control.ty);
  setBoneSliderValue(bone.uuid, 'tz', control.tz);
}
