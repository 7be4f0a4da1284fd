// The bone panel inside #boneControls: rebuilt whole whenever the set of models
// changes, plus the slider labels, Open All / Collapse All and the hidden bone
// list. The panel shows and holds values; pose application moves the bones.
import type { Bone } from 'three';
import { formatObjectName } from '../scene/export-groups';
import { sceneRig } from '../rig/scene-rig';
import { findExportGroupOfBone, findOwningModelRecord, sceneState } from '../scene/scene-state';
import { pageElements } from '../shell/page-elements';
import { boneControlsByUuid } from './bone-controls';
import { isHelperBone } from './bone-names';
import { layOutBonePanel, type BonePanelLookups } from './bone-panel-layout';
import { boneGroupMarkup, panelMessageMarkup } from './bone-panel-markup';
import { formatSliderLabel } from './slider-values';

/** The page element with that id, or null (also outside a page). */
export function pageElementById(id: string): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.getElementById(id);
}

/** The panel's container, or null when the page has none. */
export function bonePanelElement(): HTMLElement | null {
  return pageElements.boneControls ?? pageElementById('boneControls');
}

function pageLookups(moveAllEnabled: boolean): BonePanelLookups {
  return {
    owningModel: (bone) => findOwningModelRecord(bone),
    exportGroupOf: (bone) => findExportGroupOfBone(bone),
    formatObjectName,
    loadedModelCount: sceneState.modelRecords.length,
    moveAllEnabled,
  };
}

/** Rebuilds the panel and `boneControlsByUuid` for the scene rig's bones (an empty list without a rig). */
export function buildBonePanel(bones: readonly Bone[], moveAllEnabled: boolean): void {
  const panel = bonePanelElement();
  const plan = layOutBonePanel(bones, boneControlsByUuid, pageLookups(moveAllEnabled));
  if (!panel) return;
  panel.innerHTML = 'message' in plan ? panelMessageMarkup(plan.message) : plan.groups.map(boneGroupMarkup).join('');
}

/** Rewrites the value label beside a slider: the first `.value` element of its parent. */
export function updateSliderLabel(slider: HTMLInputElement): void {
  const label = slider.parentElement?.querySelector('.value');
  if (!label) return;
  label.textContent = formatSliderLabel(slider.value, slider.dataset.suffix ?? '');
}

/**
 * Opens or closes every group and card of the panel. WebKitGTK keeps the
 * open layout of a card that closes inside a closed group and shows it as an
 * empty box once the group opens again; so each open card is closed while
 * its group shows it, laid out, and only then are the groups closed. All of
 * it runs before the next paint.
 */
export function setAllBoneCardsOpen(open: boolean): void {
  const panel = bonePanelElement();
  if (!panel) return;
  const groups = [...panel.querySelectorAll<HTMLDetailsElement>('details.bone-group')];
  const cards = [...panel.querySelectorAll<HTMLDetailsElement>('details.bone-card')];
  if (open) {
    for (const details of [...groups, ...cards]) details.open = true;
    return;
  }
  const openCards = cards.filter((card) => card.open);
  const hiding = openCards
    .map((card) => card.closest<HTMLDetailsElement>('details.bone-group'))
    .filter((group): group is HTMLDetailsElement => group !== null && !group.open);
  for (const group of hiding) group.open = true;
  if (hiding.length > 0) void panel.offsetHeight;
  for (const card of openCards) card.open = false;
  if (openCards.length > 0) void panel.offsetHeight;
  for (const group of groups) group.open = false;
}

/** The hidden bone list's text for the scene rig's bones (null: no rig). */
function boneListText(bones: readonly Bone[] | null): string {
  if (bones === null) {
    return 'Model loaded, but no skeleton was found.\n\nIn Blender, export as GLB with Armature and Skinning enabled.';
  }
  const lines = bones.map((bone) => (isHelperBone(bone) ? `${bone.name}  (hidden helper)` : bone.name ?? ''));
  return ['Bones found:', ...lines].join('\n');
}

export function updateBoneListText(): void {
  const list = pageElements.boneList ?? pageElementById('boneList');
  if (list) list.textContent = boneListText(sceneRig ? sceneRig.bones : null);
}
