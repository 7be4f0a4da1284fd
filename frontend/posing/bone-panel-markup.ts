// The bone panel's markup, built as text from a plan of groups and cards. Pure:
// no DOM and no scene look-ups (bone-panel-layout.ts makes the plan).
import type { BoneControl, BoneControlField } from './bone-controls';
import {
  formatSliderLabel,
  modelSizeRange,
  moveRange,
  rangeShownValue,
  rotationRange,
  scaleRange,
  type SliderRange,
} from './slider-values';

/** Markup characters replaced by character references, "&" first. */
export function escapeHtml(value: unknown): string {
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#039;');
}

export interface ModelToolsPlan {
  modelId: number;
  /** The model's size, 0.1 to 3. */
  size: number;
}

export interface BoneCardPlan {
  uuid: string;
  groupId: string;
  title: string;
  /** The owning model's id; absent for a bone without a model. */
  modelRecordId: number | null;
  isRoot: boolean;
  /** Only on a root bone's card with a model. */
  modelTools: ModelToolsPlan | null;
  moveAllEnabled: boolean;
  values: Pick<BoneControl, BoneControlField>;
}

export interface BoneGroupPlan {
  id: string;
  title: string;
  open: boolean;
  cards: BoneCardPlan[];
}

const attr = (name: string, value: unknown): string => ` ${name}="${escapeHtml(value)}"`;

const axisLetters = ['X', 'Y', 'Z'] as const;

interface SliderBlock {
  fields: readonly [BoneControlField, BoneControlField, BoneControlField];
  range: SliderRange;
}

const moveBlock: SliderBlock = { fields: ['tx', 'ty', 'tz'], range: moveRange };
const rotationBlock: SliderBlock = { fields: ['rx', 'ry', 'rz'], range: rotationRange };
const scaleBlock: SliderBlock = { fields: ['sx', 'sy', 'sz'], range: scaleRange };

function sliderLine(uuid: string, field: BoneControlField, axis: string, range: SliderRange, value: number): string {
  const shown = rangeShownValue(value, range);
  return (
    `<div class="slider-line"><span>${axis}</span>` +
    `<input type="range"${attr('data-uuid', uuid)}${attr('data-control', field)}${attr('data-suffix', range.suffix)}` +
    `${attr('min', range.min)}${attr('max', range.max)}${attr('step', range.step)}${attr('value', shown)}>` +
    `<span class="value">${escapeHtml(formatSliderLabel(shown, range.suffix))}</span></div>`
  );
}

function sliderLines(card: BoneCardPlan, block: SliderBlock): string {
  return block.fields
    .map((field, i) => sliderLine(card.uuid, field, axisLetters[i]!, block.range, card.values[field]))
    .join('');
}

function modelToolsMarkup(tools: ModelToolsPlan): string {
  const size = tools.size.toFixed(2);
  const range = modelSizeRange;
  return (
    '<div class="model-tools-panel">' +
    '<div class="section-title">Entire Model Size</div>' +
    '<div class="small">Uniformly resize this complete GLB without changing its individual bone-scale controls.</div>' +
    `<div class="model-resize-line"><input type="range"${attr('data-model-resize-id', tools.modelId)}` +
    `${attr('data-suffix', range.suffix)}${attr('min', range.min)}${attr('max', range.max)}${attr('step', range.step)}` +
    `${attr('value', size)}><span class="value">${escapeHtml(formatSliderLabel(size, range.suffix))}</span></div>` +
    '<div class="model-tool-buttons">' +
    `<button type="button"${attr('data-reset-model-size-id', tools.modelId)}>Reset Model Size</button>` +
    `<button type="button" class="delete-model-button"${attr('data-delete-model-id', tools.modelId)}>Delete Model</button>` +
    '</div></div>'
  );
}

/** The idle text of a card's gizmo button. */
export function idleGizmoButtonText(isRoot: boolean, moveAllEnabled: boolean): string {
  if (isRoot) return 'Show Move Gizmo';
  return moveAllEnabled ? 'Show Rotate + Move Gizmo' : 'Show Rotation Gizmo';
}

export function boneCardMarkup(card: BoneCardPlan): string {
  const { uuid } = card;
  const modelAttribute = card.modelRecordId === null ? '' : attr('data-model-record-id', card.modelRecordId);
  const moveClass = card.isRoot || card.moveAllEnabled ? 'optional-move-controls' : 'optional-move-controls move-disabled';
  return (
    `<details class="bone-card"${attr('data-bone-uuid', uuid)}${attr('data-group-id', card.groupId)}${modelAttribute}>` +
    `<summary><span>${escapeHtml(card.title)}</span></summary>` +
    '<div class="bone-body">' +
    (card.modelTools ? modelToolsMarkup(card.modelTools) : '') +
    `<button type="button" class="bone-gizmo-button"${attr('data-gizmo-uuid', uuid)}>` +
    `${idleGizmoButtonText(card.isRoot, card.moveAllEnabled)}</button>` +
    (card.isRoot ? `<button type="button" class="bone-gizmo-button"${attr('data-turn-gizmo-uuid', uuid)}>Turn on Ground</button>` : '') +
    `<button type="button" class="frame-bone-button"${attr('data-frame-uuid', uuid)}>Frame Selected</button>` +
    `<button type="button" class="bone-reset-button"${attr('data-reset-uuid', uuid)}>Reset This Bone</button>` +
    `<div class="${moveClass}"><div class="section-title">Move</div>${sliderLines(card, moveBlock)}</div>` +
    `<div class="section-title">Rotation</div>${sliderLines(card, rotationBlock)}` +
    `<div class="section-title">Scale / Stretch</div>${sliderLines(card, scaleBlock)}` +
    '</div></details>'
  );
}

export function boneGroupMarkup(group: BoneGroupPlan): string {
  return (
    `<details class="bone-group"${attr('data-group-id', group.id)}${group.open ? ' open' : ''}>` +
    `<summary><span>${escapeHtml(group.title)}</span></summary>` +
    `<div class="bone-group-body">${group.cards.map(boneCardMarkup).join('')}</div></details>`
  );
}

/** The panel's one-paragraph texts for a rebuild without cards. */
export const noBonesText = 'No bones found. Load a rigged GLB/FBX or a Quillmoor QM3D native rig.';
export const helperBonesOnlyText = 'Bones were found, but they look like helper/root bones only.';

export function panelMessageMarkup(text: string): string {
  return `<p class="small">${escapeHtml(text)}</p>`;
}
