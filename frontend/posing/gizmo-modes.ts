// The three ways the gizmos sit on a bone, and the texts that show which one is
// in use. Pure: the gizmos themselves are set up in gizmos.ts from these plans.
import { formatObjectName } from '../scene/export-groups';
import { friendlyBoneLabel } from './bone-names';
import { idleGizmoButtonText } from './bone-panel-markup';

export type GizmoMode = 'turn' | 'move' | 'combined';
export type GizmoModeRequest = 'turn' | null | undefined;

/** The mode a toggle compares with: "turn" whenever asked for, else by the kind of bone. */
export function toggledGizmoMode(isRoot: boolean, requested: GizmoModeRequest): GizmoMode {
  if (requested === 'turn') return 'turn';
  return isRoot ? 'move' : 'combined';
}

/** The mode an attachment takes: a ground turn only for a root bone. */
export function attachedGizmoMode(isRoot: boolean, requested: GizmoModeRequest): GizmoMode {
  if (isRoot) return requested === 'turn' ? 'turn' : 'move';
  return 'combined';
}

/** How one TransformControls is set up; null: detached and hidden. */
export interface GizmoPlan {
  mode: 'rotate' | 'translate';
  space: 'local' | 'world';
  size: number;
  /** showX, showY, showZ. */
  axes: readonly [boolean, boolean, boolean];
  visible: boolean;
}

export interface GizmoSetup {
  rotate: GizmoPlan | null;
  move: GizmoPlan | null;
}

const allAxes = [true, true, true] as const;
const noAxes = [false, false, false] as const;

/** Both gizmos for a mode; in "combined" mode the arrows are attached always and shown only for a movable bone. */
export function gizmoSetupFor(mode: GizmoMode, movable: boolean): GizmoSetup {
  switch (mode) {
    case 'turn':
      return {
        rotate: { mode: 'rotate', space: 'world', size: 0.75, axes: [false, true, false], visible: true },
        move: null,
      };
    case 'move':
      return {
        rotate: null,
        move: { mode: 'translate', space: 'world', size: 0.72, axes: allAxes, visible: true },
      };
    case 'combined':
      return {
        rotate: { mode: 'rotate', space: 'local', size: 0.88, axes: allAxes, visible: true },
        move: { mode: 'translate', space: 'world', size: 0.55, axes: movable ? allAxes : noAxes, visible: movable },
      };
  }
}

/** The name a bone goes by in the gizmo label. */
export function gizmoBoneName(name: string | null | undefined, isRoot: boolean): string {
  return isRoot ? formatObjectName(name || 'Object') : friendlyBoneLabel(name || 'Unnamed Bone');
}

export const noGizmoLabel = 'Gizmo: None';

export function gizmoLabelText(mode: GizmoMode, boneName: string, movable: boolean): string {
  switch (mode) {
    case 'turn':
      return `Ground turn gizmo: ${boneName}`;
    case 'move':
      return `Move model gizmo: ${boneName}`;
    case 'combined':
      return movable ? `Rotate + Move gizmo: ${boneName}` : `Rotation gizmo: ${boneName}`;
  }
}

/** The text of the button that holds the gizmo: what its next press does. */
export function attachedButtonText(mode: GizmoMode, movable: boolean): string {
  switch (mode) {
    case 'turn':
      return 'Hide Ground Turn Gizmo';
    case 'move':
      return 'Hide Move Gizmo';
    case 'combined':
      return movable ? 'Hide Rotate + Move Gizmo' : 'Hide Rotation Gizmo';
  }
}

const idleTurnButtonText = 'Turn on Ground';

/** The text of a button that does not hold the gizmo. */
export function idleButtonText(isTurnButton: boolean, isRoot: boolean, moveAllEnabled: boolean): string {
  return isTurnButton ? idleTurnButtonText : idleGizmoButtonText(isRoot, moveAllEnabled);
}
