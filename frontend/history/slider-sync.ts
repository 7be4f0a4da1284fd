// Brings every slider of the pose in line with the current values: the bone
// sliders, the root cards' Entire Model Size sliders and Scene Zoom / Size.
import { boneControlFields, boneControlsByUuid } from '../posing/bone-controls';
import { bonePanelElement, pageElementById, updateSliderLabel } from '../posing/bone-panel';
import { sceneState } from '../scene/scene-state';
import { modelSizeOf } from './pose-snapshot';

/** The bone sliders of the panel by uuid and control name, looked up once per sync. */
function boneSlidersByKey(panel: HTMLElement): Map<string, HTMLInputElement> {
  const sliders = new Map<string, HTMLInputElement>();
  for (const slider of panel.querySelectorAll<HTMLInputElement>('input[data-uuid][data-control]')) {
    const key = `${slider.dataset.uuid}\n${slider.dataset.control}`;
    if (!sliders.has(key)) sliders.set(key, slider);
  }
  return sliders;
}

function showValue(slider: HTMLInputElement, value: number): void {
  slider.value = String(value);
  updateSliderLabel(slider);
}

/** Every slider of the pose shows the current values (the inputs clamp and snap what they show). */
export function syncPoseSliders(): void {
  const panel = bonePanelElement();
  if (panel) {
    const sliders = boneSlidersByKey(panel);
    for (const [uuid, control] of boneControlsByUuid) {
      for (const field of boneControlFields) {
        const slider = sliders.get(`${uuid}\n${field}`);
        if (slider) showValue(slider, control[field]);
      }
    }
    const sizeSliders = panel.querySelectorAll<HTMLInputElement>('input[data-model-resize-id]');
    for (const record of sceneState.modelRecords) {
      const size = modelSizeOf(record);
      for (const slider of sizeSliders) {
        if (Number(slider.dataset.modelResizeId) === record.id) showValue(slider, size);
      }
    }
  }
  const sceneSlider = pageElementById('modelScale');
  const group = sceneState.modelGroup;
  if (group && sceneSlider && sceneSlider instanceof HTMLInputElement) sceneSlider.value = String(group.scale.x || 1);
}
