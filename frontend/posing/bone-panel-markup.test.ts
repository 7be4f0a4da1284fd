import { describe, expect, it } from 'vitest';
import { createBoneControl } from './bone-controls';
import { boneCardMarkup, boneGroupMarkup, escapeHtml, type BoneCardPlan } from './bone-panel-markup';

describe('escapeHtml', () => {
  it.each([
    ['Tom & Jerry', 'Tom &amp; Jerry'],
    ['<b>"it\'s"</b>', '&lt;b&gt;&quot;it&#039;s&quot;&lt;/b&gt;'],
    ['&lt;', '&amp;lt;'],
    [42, '42'],
    [null, 'null'],
  ])('%j becomes %j', (text, escaped) => {
    expect(escapeHtml(text)).toBe(escaped);
  });
});

function card(overrides: Partial<BoneCardPlan> = {}): BoneCardPlan {
  return {
    uuid: 'u-1',
    groupId: 'head-face',
    title: 'Head',
    modelRecordId: 7,
    isRoot: false,
    modelTools: null,
    moveAllEnabled: false,
    values: createBoneControl(),
    ...overrides,
  };
}

const line = (field: string, axis: string, min: string, max: string, step: string, suffix: string, value: string, label: string) =>
  `<div class="slider-line"><span>${axis}</span><input type="range" data-uuid="u-1" data-control="${field}" data-suffix="${suffix}" ` +
  `min="${min}" max="${max}" step="${step}" value="${value}"><span class="value">${label}</span></div>`;

describe('bone card markup', () => {
  it('lays out a regular card: buttons, hidden Move block, Rotation and Scale lines', () => {
    const values = { ...createBoneControl(), tx: 1.5, rx: 30.4, ry: -7, sz: 0.2 };
    expect(boneCardMarkup(card({ values }))).toBe(
      '<details class="bone-card" data-bone-uuid="u-1" data-group-id="head-face" data-model-record-id="7">' +
        '<summary><span>Head</span></summary><div class="bone-body">' +
        '<button type="button" class="bone-gizmo-button" data-gizmo-uuid="u-1">Show Rotation Gizmo</button>' +
        '<button type="button" class="frame-bone-button" data-frame-uuid="u-1">Frame Selected</button>' +
        '<button type="button" class="bone-reset-button" data-reset-uuid="u-1">Reset This Bone</button>' +
        '<div class="optional-move-controls move-disabled"><div class="section-title">Move</div>' +
        line('tx', 'X', '-1', '1', '0.01', '', '1', '1.00') +
        line('ty', 'Y', '-1', '1', '0.01', '', '0', '0.00') +
        line('tz', 'Z', '-1', '1', '0.01', '', '0', '0.00') +
        '</div><div class="section-title">Rotation</div>' +
        line('rx', 'X', '-100', '100', '1', '\u00b0', '30', '30\u00b0') +
        line('ry', 'Y', '-100', '100', '1', '\u00b0', '-7', '-7\u00b0') +
        line('rz', 'Z', '-100', '100', '1', '\u00b0', '0', '0\u00b0') +
        '<div class="section-title">Scale / Stretch</div>' +
        line('sx', 'X', '0.5', '2', '0.01', '', '1', '1.00') +
        line('sy', 'Y', '0.5', '2', '0.01', '', '1', '1.00') +
        line('sz', 'Z', '0.5', '2', '0.01', '', '0.5', '0.50') +
        '</div></details>',
    );
  });

  it('gives a root card its model tools, the turn button and a visible Move block', () => {
    const markup = boneCardMarkup(card({ groupId: 'roots', title: 'Knight', isRoot: true, modelTools: { modelId: 7, size: 1.5 } }));
    expect(markup).toContain(
      '<div class="bone-body"><div class="model-tools-panel"><div class="section-title">Entire Model Size</div>' +
        '<div class="small">Uniformly resize this complete GLB without changing its individual bone-scale controls.</div>' +
        '<div class="model-resize-line"><input type="range" data-model-resize-id="7" data-suffix="\u00d7" min="0.10" max="3.00" ' +
        'step="0.01" value="1.50"><span class="value">1.50\u00d7</span></div>' +
        '<div class="model-tool-buttons"><button type="button" data-reset-model-size-id="7">Reset Model Size</button>' +
        '<button type="button" class="delete-model-button" data-delete-model-id="7">Delete Model</button></div></div>' +
        '<button type="button" class="bone-gizmo-button" data-gizmo-uuid="u-1">Show Move Gizmo</button>' +
        '<button type="button" class="bone-gizmo-button" data-turn-gizmo-uuid="u-1">Turn on Ground</button>' +
        '<button type="button" class="frame-bone-button" data-frame-uuid="u-1">Frame Selected</button>',
    );
    expect(markup).toContain('<div class="optional-move-controls"><div class="section-title">Move</div>');
  });

  it.each([
    [false, false, 'Show Rotation Gizmo', 'optional-move-controls move-disabled'],
    [false, true, 'Show Rotate + Move Gizmo', 'optional-move-controls'],
    [true, false, 'Show Move Gizmo', 'optional-move-controls'],
    [true, true, 'Show Move Gizmo', 'optional-move-controls'],
  ])('root %s, move-all %s: %s, %s', (isRoot, moveAllEnabled, buttonText, moveClass) => {
    const markup = boneCardMarkup(card({ isRoot, moveAllEnabled }));
    expect(markup).toContain(`data-gizmo-uuid="u-1">${buttonText}</button>`);
    expect(markup).toContain(`<div class="${moveClass}">`);
  });

  it('escapes titles and leaves the model attribute off a bone without a model', () => {
    const markup = boneCardMarkup(card({ title: 'A & <B>', modelRecordId: null }));
    expect(markup).toContain('<summary><span>A &amp; &lt;B&gt;</span></summary>');
    expect(markup).not.toContain('data-model-record-id');
  });

  it('wraps the cards of a group, open only when asked', () => {
    const open = boneGroupMarkup({ id: 'roots', title: 'Move Models & Objects', open: true, cards: [] });
    const closed = boneGroupMarkup({ id: 'tail', title: 'Tail', open: false, cards: [card()] });
    expect(open).toBe(
      '<details class="bone-group" data-group-id="roots" open><summary><span>Move Models &amp; Objects</span></summary>' +
        '<div class="bone-group-body"></div></details>',
    );
    expect(closed.startsWith('<details class="bone-group" data-group-id="tail"><summary><span>Tail</span></summary><div class="bone-group-body"><details class="bone-card"')).toBe(true);
  });
});
