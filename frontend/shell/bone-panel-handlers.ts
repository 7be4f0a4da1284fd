// Delegated handlers of the bone panel. The panel's content is generated and
// rebuilt, so these sit on the container and find the control that was hit
// through its data attributes; the card markup itself is the bone panel's.
import type * as THREE from 'three';
import { isBoneControlName, isRotationControl, readNonZeroNumber } from './control-values';
import { shellOperations, shellState } from './shell-operations';

/** The bone of the scene rig with that uuid, if any. */
export function findSceneRigBone(uuid: string | null | undefined): THREE.Bone | null {
  if (!uuid) return null;
  return shellState.sceneRig.get()?.bones.find((bone) => bone.uuid === uuid) ?? null;
}

/** Snapshot, change, record: one undo step (none when nothing changed). */
function asOneHistoryStep(change: () => void): void {
  const before = shellOperations.takePoseSnapshot();
  change();
  shellOperations.recordHistoryStep(before);
}

/** Every "input" inside the panel: a model-size slider or a bone slider. */
export function handleBonePanelInput(event: Event): void {
  const slider = event.target;
  if (!(slider instanceof HTMLInputElement)) return;

  const modelId = readNonZeroNumber(slider.dataset.modelResizeId);
  if (modelId !== null) {
    shellOperations.setModelSize(modelId, Number(slider.value));
    shellOperations.updateSliderLabel(slider);
    return;
  }

  const { uuid, control: controlName } = slider.dataset;
  if (uuid === undefined || controlName === undefined) return;
  const control = shellState.boneControlsByUuid.get().get(uuid);
  if (!control || !isBoneControlName(controlName)) return;

  control[controlName] = Number(slider.value);
  if (isRotationControl(controlName)) {
    // A slider rotation replaces whatever rotation the gizmo left behind.
    control.hasGizmoQuaternion = false;
    control.gizmoQuaternion?.identity();
  }
  shellOperations.updateSliderLabel(slider);
  shellOperations.applyPose();
}

type ButtonAction = (value: string, button: HTMLButtonElement) => void;

/** Buttons of the panel, by the attribute they carry, in the order they are sought. */
const panelButtonActions: ReadonlyArray<readonly [string, ButtonAction]> = [
  ['data-delete-model-id', (id) => shellOperations.deleteModel(Number(id))],
  ['data-reset-model-size-id', (id) => asOneHistoryStep(() => shellOperations.resetModelSize(Number(id)))],
  ['data-turn-gizmo-uuid', (uuid, button) => shellOperations.toggleBoneGizmo(uuid, button, 'turn')],
  ['data-gizmo-uuid', (uuid, button) => shellOperations.toggleBoneGizmo(uuid, button)],
  [
    'data-frame-uuid',
    (uuid) => {
      const bone = findSceneRigBone(uuid);
      if (bone) shellOperations.frameBone(bone);
    },
  ],
  ['data-reset-uuid', (uuid) => asOneHistoryStep(() => shellOperations.resetBoneControl(uuid))],
];

/** A click on one of the card buttons; clicks elsewhere (titles) are left to the page. */
export function handleBonePanelClick(event: Event): void {
  const target = event.target;
  const panel = event.currentTarget;
  if (!(target instanceof Element)) return;
  for (const [attribute, action] of panelButtonActions) {
    const button = target.closest(`button[${attribute}]`);
    if (!(button instanceof HTMLButtonElement)) continue;
    if (panel instanceof Node && !panel.contains(button)) continue;
    event.preventDefault();
    event.stopPropagation();
    action(button.getAttribute(attribute) ?? '', button);
    return;
  }
}

/** A double-click on a bone card's title shows that bone's gizmo and frames it, when it may move. */
export function handleBoneCardDoubleClick(event: Event): void {
  const target = event.target;
  if (!(target instanceof Element)) return;
  const title = target.closest('summary');
  const card = title?.parentElement;
  if (!card || card.tagName !== 'DETAILS' || !card.classList.contains('bone-card')) return;
  const bone = findSceneRigBone(card.dataset.boneUuid);
  if (!bone || !shellOperations.isBoneMovable(bone)) return;
  event.preventDefault();
  event.stopPropagation();
  const gizmoButton = card.querySelector<HTMLElement>('button[data-gizmo-uuid]');
  shellOperations.attachGizmo(bone, gizmoButton);
  shellOperations.frameBone(bone);
}
