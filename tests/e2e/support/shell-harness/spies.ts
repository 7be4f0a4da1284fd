// Registers a recording stand-in for every operation and state cell that the page
// shell calls, so a browser suite can check the wiring without the subsystems
// behind it. Evaluated before the page's start-up (see entry.ts).
import * as THREE from 'three';
import {
  registerShellOperations,
  registerShellState,
  shellOperationNames,
  type BoneControlValues,
  type ShellOperations,
} from '../../../../frontend/shell/shell-operations';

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

export const bones = [bone('bone-root', 'Root'), bone('bone-arm', 'UpperArm_L')];

function defaultControl(): BoneControlValues {
  return { tx: 0, ty: 0, tz: 0, rx: 0, ry: 0, rz: 0, sx: 1, sy: 1, sz: 1, hasGizmoQuaternion: false, gizmoQuaternion: new THREE.Quaternion() };
}

export const boneControlsByUuid = new Map<string, BoneControlValues>(bones.map((b) => [b.uuid, defaultControl()]));

/** What the stand-ins answer; a suite changes it from the page. */
export const answers = {
  snapshotsTaken: 0,
  noModel: false,
  movableBones: ['bone-root'] as string[],
};

/** The values behind the state cells; a suite reads and changes them from the page. */
export const state = {
  gizmoDragging: false,
  gizmoDragSnapshot: null as object | null,
  pointerDownPosition: null as { x: number; y: number } | null,
  moveAllEnabled: false,
  selectedBoneUuid: null as string | null,
  selectedGizmoButtonId: null as string | null,
  gizmoMode: null as string | null,
  pendingSmartPoseId: null as number | null,
  hasSceneRig: true,
};

export const modelGroup = new THREE.Group();

const stand_ins: Record<string, (...args: unknown[]) => unknown> = {};
for (const name of shellOperationNames) {
  stand_ins[name] = (...args: unknown[]) => {
    // The per-frame camera step would flood the record.
    if (name !== 'stepCameraAnimation') calls.push({ name, args: args.map(describe) });
    if (name === 'takePoseSnapshot') return answers.noModel ? null : { snapshot: ++answers.snapshotsTaken };
    if (name === 'isBoneMovable') return answers.movableBones.includes((args[0] as THREE.Bone).uuid);
    return undefined;
  };
}
registerShellOperations(stand_ins as unknown as ShellOperations);

registerShellState({
  gizmoDragging: { get: () => state.gizmoDragging, set: (v) => (state.gizmoDragging = v) },
  gizmoDragSnapshot: { get: () => state.gizmoDragSnapshot, set: (v) => (state.gizmoDragSnapshot = v) },
  pointerDownPosition: { get: () => state.pointerDownPosition, set: (v) => (state.pointerDownPosition = v) },
  moveAllEnabled: { get: () => state.moveAllEnabled, set: (v) => (state.moveAllEnabled = v) },
  selectedBone: { get: () => bones.find((b) => b.uuid === state.selectedBoneUuid) ?? null },
  selectedGizmoButton: {
    get: () => (state.selectedGizmoButtonId ? document.getElementById(state.selectedGizmoButtonId) : null),
  },
  gizmoMode: { get: () => state.gizmoMode },
  pendingSmartPoseId: { get: () => state.pendingSmartPoseId },
  boneControlsByUuid: { get: () => boneControlsByUuid },
  sceneRig: { get: () => (state.hasSceneRig ? { bones } : null) },
  modelGroup: { get: () => modelGroup },
});
