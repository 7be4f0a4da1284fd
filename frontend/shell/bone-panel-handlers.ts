// Delegated handlers of the bone panel. The panel's content is generated and
// rebuilt, so these sit on the container and find the control that was hit
// through its data attributes; the card markup itself is the bone panel's,
// and what a slider's value does to a bone is posing's.
import type * as THREE from 'three';
import type { ControlOperations } from './control-operations';
import { isBoneControlName, readNonZeroNumber } from './control-values';

type ButtonAction = (value: string, button: HTMLButtonElement) => void;

export interface BonePanelHandlers {
  /** Every "input" inside the panel: a model-size slider or a bone slider. */
  input(event: Event): void;
  /** A click on one of the card buttons; clicks elsewhere (titles) are left to the page. */
  click(event: Event): void;
  /** A double-click on a bone card's title shows that bone's gizmo and frames it, when it may move. */
  doubleClick(event: Event): void;
}

export function bonePanelHandlers(ops: ControlOperations): BonePanelHandlers {
  /** The bone of the scene rig with that uuid, if any. */
  function findSceneRigBone(uuid: string | null | undefined): THREE.Bone | null {
    if (!uuid) return null;
    return ops.sceneRigBones().find((bone) => bone.uuid === uuid) ?? null;
  }

  /** Snapshot, change, record: one undo step (none when nothing changed). */
  function asOneHistoryStep(change: () => void): void {
    const before = ops.takePoseSnapshot();
    change();
    ops.recordHistoryStep(before);
  }

  /** Buttons of the panel, by the attribute they carry, in the order they are sought. */
  const panelButtonActions: ReadonlyArray<readonly [string, ButtonAction]> = [
    ['data-delete-model-id', (id) => ops.deleteModel(Number(id))],
    ['data-reset-model-size-id', (id) => asOneHistoryStep(() => ops.resetModelSize(Number(id)))],
    ['data-turn-gizmo-uuid', (uuid, button) => ops.toggleBoneGizmo(uuid, button, 'turn')],
    ['data-gizmo-uuid', (uuid, button) => ops.toggleBoneGizmo(uuid, button)],
    [
      'data-frame-uuid',
      (uuid) => {
        const bone = findSceneRigBone(uuid);
        if (bone) ops.frameBone(bone);
      },
    ],
    ['data-reset-uuid', (uuid) => asOneHistoryStep(() => ops.resetBoneControl(uuid))],
  ];

  return {
    input(event) {
      const slider = event.target;
      if (!(slider instanceof HTMLInputElement)) return;

      const modelId = readNonZeroNumber(slider.dataset.modelResizeId);
      if (modelId !== null) {
        ops.setModelSize(modelId, Number(slider.value));
        ops.updateSliderLabel(slider);
        return;
      }

      const { uuid, control: controlName } = slider.dataset;
      if (uuid === undefined || !isBoneControlName(controlName)) return;
      if (!ops.setBoneControlValue(uuid, controlName, Number(slider.value))) return;
      ops.updateSliderLabel(slider);
      ops.applyPose();
    },

    click(event) {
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
    },

    doubleClick(event) {
      const target = event.target;
      if (!(target instanceof Element)) return;
      const title = target.closest('summary');
      const card = title?.parentElement;
      if (!card || card.tagName !== 'DETAILS' || !card.classList.contains('bone-card')) return;
      const bone = findSceneRigBone(card.dataset.boneUuid);
      if (!bone || !ops.isBoneMovable(bone)) return;
      event.preventDefault();
      event.stopPropagation();
      const gizmoButton = card.querySelector<HTMLElement>('button[data-gizmo-uuid]');
      ops.attachGizmo(bone, gizmoButton);
      ops.frameBone(bone);
    },
  };
}
