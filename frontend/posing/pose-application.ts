// Applying the bone controls to the scene, the resets, and setting bone sliders
// from values. Every application rebuilds the whole pose from rest.
import { pageRestPose } from '../rig/rest-pose';
import { sceneRig } from '../rig/scene-rig';
import { sceneState } from '../scene/scene-state';
import { boneControlsByUuid, defaultFieldValue, resetBoneControlValues } from './bone-controls';
import { bonePanelElement, updateSliderLabel } from './bone-panel';
import { poseBones, resetBones } from './bone-posing';

/** Every bone of the scene rig from rest plus its control, then world matrices and skinning. */
export function applyPose(): void {
  const rig = sceneRig;
  if (!rig) return;
  poseBones(rig.bones, boneControlsByUuid, pageRestPose);
  sceneState.modelGroup?.updateMatrixWorld(true);
  rig.update();
}

/** Every bone of the scene rig back to its captured rest transform; nothing else. */
export function resetBonesToRest(): void {
  if (sceneRig) resetBones(sceneRig.bones, pageRestPose);
}

/** The text escaped for use inside a double-quoted attribute selector. */
export function escapeSelectorValue(text: string): string {
  if (typeof CSS !== 'undefined' && typeof CSS.escape === 'function') return CSS.escape(text);
  return text.replace(/\\/g, '\\\\').replace(/"/g, '\\"');
}

function resetSliders(selector: string): void {
  const panel = bonePanelElement();
  if (!panel) return;
  for (const slider of panel.querySelectorAll<HTMLInputElement>(selector)) {
    slider.value = String(defaultFieldValue(slider.dataset.control ?? ''));
    updateSliderLabel(slider);
  }
}

/** Every control and every bone slider back to the defaults; the pose is not applied. */
export function resetAllBoneControls(): void {
  for (const control of boneControlsByUuid.values()) resetBoneControlValues(control);
  resetSliders('input[data-uuid][data-control]');
}

/** One bone's control and sliders back to the defaults, then the pose is applied. */
export function resetBoneControl(uuid: string): void {
  const control = boneControlsByUuid.get(uuid);
  if (!control) return;
  resetBoneControlValues(control);
  resetSliders(`input[data-uuid="${escapeSelectorValue(uuid)}"][data-control]`);
  applyPose();
}

/** The bone slider shows the value (clamped and snapped by the input); the control keeps the exact one. */
export function setBoneSliderValue(uuid: string, controlName: string, value: number): void {
  const slider = bonePanelElement()?.querySelector<HTMLInputElement>(
    `input[data-uuid="${escapeSelectorValue(uuid)}"][data-control="${escapeSelectorValue(controlName)}"]`,
  );
  if (!slider) return;
  slider.value = String(value);
  updateSliderLabel(slider);
}
