// The texts and the pose list of the smart-pose panel. Pure: no DOM.
import { escapeHtml } from '../posing/bone-panel-markup';
import type { SmartPose } from '../scene/model-types';

export const CHOOSE_POSE_TEXT = 'Choose a Smart Pose. You can still fine-tune individual bones afterward.';
export const BLEND_POSE_TEXT = 'Move Pose Amount to blend the selected pose.';
export const NO_ACTIVE_MODEL_NAME = 'None';

/** "Knight: 3 built-in poses" (no "s" for one pose). */
export function smartPoseCountText(displayName: string, count: number): string {
  return `${displayName}: ${count} built-in pose${count === 1 ? '' : 's'}`;
}

/** One row per pose: its button (marked when selected) and its bone count. */
export function smartPoseListMarkup(poses: readonly SmartPose[], selectedId: number | null): string {
  return poses
    .map((pose) => {
      const active = pose.id === selectedId ? ' active' : '';
      return (
        '<div class="customer-smart-pose-row">' +
        `<button type="button" class="customer-smart-pose-button${active}" data-customer-smart-pose-id="${pose.id}">${escapeHtml(pose.name)}</button>` +
        `<span class="small">${pose.bones.length} bones</span>` +
        '</div>'
      );
    })
    .join('');
}

export function appliedPoseText(name: string): string {
  return `Applied: ${name}.`;
}
