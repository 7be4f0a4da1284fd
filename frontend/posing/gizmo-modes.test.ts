import { describe, expect, it } from 'vitest';
import {
  attachedButtonText,
  attachedGizmoMode,
  gizmoBoneName,
  gizmoLabelText,
  gizmoSetupFor,
  idleButtonText,
  toggledGizmoMode,
} from './gizmo-modes';

describe('gizmo modes', () => {
  it.each([
    // isRoot, requested, toggled, attached
    [true, 'turn', 'turn', 'turn'],
    [true, undefined, 'move', 'move'],
    [false, undefined, 'combined', 'combined'],
    [false, 'turn', 'turn', 'combined'],
  ] as const)('root %s, asked %s: toggles %s, attaches %s', (isRoot, requested, toggled, attached) => {
    expect(toggledGizmoMode(isRoot, requested)).toBe(toggled);
    expect(attachedGizmoMode(isRoot, requested)).toBe(attached);
  });

  it('sets up the gizmos as each mode needs', () => {
    expect(gizmoSetupFor('turn', true)).toEqual({
      rotate: { mode: 'rotate', space: 'world', size: 0.75, axes: [false, true, false], visible: true },
      move: null,
    });
    expect(gizmoSetupFor('move', true)).toEqual({
      rotate: null,
      move: { mode: 'translate', space: 'world', size: 0.72, axes: [true, true, true], visible: true },
    });
    const rings = { mode: 'rotate', space: 'local', size: 0.88, axes: [true, true, true], visible: true };
    expect(gizmoSetupFor('combined', true)).toEqual({
      rotate: rings,
      move: { mode: 'translate', space: 'world', size: 0.55, axes: [true, true, true], visible: true },
    });
    expect(gizmoSetupFor('combined', false)).toEqual({
      rotate: rings,
      move: { mode: 'translate', space: 'world', size: 0.55, axes: [false, false, false], visible: false },
    });
  });

  it.each([
    ['turn', true, 'Ground turn gizmo: Character', 'Hide Ground Turn Gizmo'],
    ['move', true, 'Move model gizmo: Character', 'Hide Move Gizmo'],
    ['combined', true, 'Rotate + Move gizmo: Character', 'Hide Rotate + Move Gizmo'],
    ['combined', false, 'Rotation gizmo: Character', 'Hide Rotation Gizmo'],
  ] as const)('%s (movable %s) labels "%s" and the button "%s"', (mode, movable, label, button) => {
    expect(gizmoLabelText(mode, 'Character', movable)).toBe(label);
    expect(attachedButtonText(mode, movable)).toBe(button);
  });

  it.each([
    [true, true, false, 'Turn on Ground'],
    [false, true, false, 'Show Move Gizmo'],
    [false, true, true, 'Show Move Gizmo'],
    [false, false, true, 'Show Rotate + Move Gizmo'],
    [false, false, false, 'Show Rotation Gizmo'],
  ])('idle text: turn button %s, root %s, move-all %s: "%s"', (turn, root, moveAll, text) => {
    expect(idleButtonText(turn, root, moveAll)).toBe(text);
  });

  it.each([
    ['Root_Character', true, 'Character'],
    ['', true, 'Object'],
    ['Upper_Arm_L', false, 'Left Arm'],
    // The card title's label for a bone without a name, as friendlyBoneLabel words it.
    ['', false, 'Unnamed'],
  ])('names %j (root %s) "%s" in the label', (name, root, shown) => {
    expect(gizmoBoneName(name, root)).toBe(shown);
  });
});
