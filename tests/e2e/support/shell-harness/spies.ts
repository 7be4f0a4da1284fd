// Recording stand-ins for every function that the page's start-up takes from
// the subsystems above the shell (see build.ts), so a browser suite can check
// the shell's wiring without the subsystems behind it. Evaluated before the
// page's start-up (see entry.ts).
import * as THREE from 'three';
import { renderedFrameCount } from '../../../../frontend/viewport/render-loop';

export interface RecordedCall {
  name: string;
  args: unknown[];
}

/** A call's arguments as plain data that survives the trip out of the page. */
function describe(value: unknown): unknown {
  if (value instanceof THREE.Bone) return { bone: value.uuid };
  if (value instanceof Event) return { event: value.type, key: value instanceof KeyboardEvent ? value.key : undefined };
  if (value instanceof Element) {
    const id = value.id ? `#${value.id}` : '';
    const classes = [...value.classList].map((c) => `.${c}`).join('');
    return { element: `${value.tagName.toLowerCase()}${id}${classes}` };
  }
  if (value && typeof value === 'object') return JSON.parse(JSON.stringify(value));
  return value;
}

export const calls: RecordedCall[] = [];

function bone(uuid: string, name: string): THREE.Bone {
  const b = new THREE.Bone();
  b.uuid = uuid;
  b.name = name;
  return b;
}

const bones = [bone('bone-root', 'Root'), bone('bone-arm', 'UpperArm_L')];

/** What the stand-ins answer; a suite changes it from the page. */
export const answers = {
  snapshotsTaken: 0,
  noModel: false,
  movableBones: ['bone-root'] as string[],
  bonesWithControls: ['bone-root', 'bone-arm'] as string[],
};

/** The owners' state as the stand-ins keep it; a suite reads and changes it from the page. */
export const state = {
  gizmoDragging: false,
  moveAllEnabled: false,
  selectedBoneUuid: null as string | null,
  selectedGizmoButtonId: null as string | null,
  gizmoMode: null as string | null,
  pendingSmartPoseId: null as number | null,
  hasSceneRig: true,
};

export const modelGroup = new THREE.Group();

/** The stand-ins that answer or keep state, by the owner's function name. */
const behaviour: Record<string, (...args: never[]) => unknown> = {
  takePoseSnapshot: () => (answers.noModel ? null : { snapshot: ++answers.snapshotsTaken }),
  isBoneMovable: (b: THREE.Bone) => answers.movableBones.includes(b.uuid),
  setBoneControlValue: (uuid: string) => answers.bonesWithControls.includes(uuid),
  setGizmoDragging: (dragging: boolean) => void (state.gizmoDragging = dragging),
  setMoveAllEnabled: (enabled: boolean) => void (state.moveAllEnabled = enabled),
  sceneRigBones: () => (state.hasSceneRig ? bones : []),
  selectedBone: () => bones.find((b) => b.uuid === state.selectedBoneUuid) ?? null,
  selectedGizmoButton: () => (state.selectedGizmoButtonId ? document.getElementById(state.selectedGizmoButtonId) : null),
  currentGizmoMode: () => state.gizmoMode,
  pendingSmartPose: () => state.pendingSmartPoseId,
  currentModelGroup: () => modelGroup,
};

/** Questions about the owners' state, and the per-frame camera step, would flood the record. */
const unrecorded = new Set([
  'sceneRigBones', 'selectedBone', 'selectedGizmoButton', 'currentGizmoMode', 'pendingSmartPose', 'currentModelGroup',
  'stepCameraAnimation',
]);

let startingUp = true;

/** The page's start-up has returned: from now on calls are recorded with their arguments. */
export function startUpEnded(): void {
  startingUp = false;
}

/**
 * The body of every stand-in. During the start-up a call is recorded as
 * "startup:<name>" with the frames drawn by then; afterwards with its arguments.
 * Imported by the stand-in modules that build.ts generates.
 * @public
 */
export function standIn(name: string, args: unknown[]): unknown {
  if (!unrecorded.has(name)) {
    calls.push(startingUp ? { name: `startup:${name}`, args: [renderedFrameCount()] } : { name, args: args.map(describe) });
  }
  return (behaviour[name] as ((...given: unknown[]) => unknown) | undefined)?.(...args);
}
