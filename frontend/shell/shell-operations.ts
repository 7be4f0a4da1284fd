// Operations and shared state that the page shell calls but other subsystems own.
//
// How a subsystem plugs in: the viewport set-up, the render loop and the control
// wiring never import the model scene, posing, history, smart poses, export, the
// camera views or the backdrops. They call `shellOperations.<name>(...)` and read
// `shellState.<name>` at the moment an event arrives. Each owning module supplies
// its part once, before the page starts (main.ts has the place for it):
//
//   registerShellOperations({ clearAllModels, centerModelGroup });
//   registerShellState({ selectedBone: { get: () => selectedBone } });
//
// Each name is the owning module's own function or variable name. An operation that nobody has registered is a
// no-op that returns its neutral value and warns once on the console; a state
// cell that nobody has registered holds its start value locally. Registering
// again replaces the earlier entry.
import type * as THREE from 'three';
import type { BoneControlName } from './control-values';

/** A pose snapshot as the shell sees it: opaque, only handed back to the history. */
export type PoseSnapshotLike = object;

/** The fields of a `BoneControl` that the bone panel's slider handler writes. */
export interface BoneControlValues extends Record<BoneControlName, number> {
  hasGizmoQuaternion: boolean;
  gizmoQuaternion?: { identity(): unknown } | null;
}

/** What the shell reads of `boneControlsByUuid` (a Map satisfies it). */
export interface BoneControlLookup {
  get(uuid: string): BoneControlValues | undefined;
}

/** What the shell reads of `sceneRig`. */
export interface SceneRigBones {
  readonly bones: readonly THREE.Bone[];
}

export type GizmoModeRequest = 'turn';
export type ExportMode = 'separate' | 'combined' | 'merged';

// Method syntax on purpose: an owner may register a function whose parameter is
// its own, more precise type (its `PoseSnapshot`, its `SceneRig`).
export interface ShellOperations {
  // Model scene
  importChosenModelFile(event: Event): unknown;
  loadModelFromPageLink(): unknown;
  clearAllModels(): void;
  centerModelGroup(): void;
  groundModelGroup(): void;
  applySceneScale(): void;
  setModelSize(modelId: number, factor: number): void;
  resetModelSize(modelId: number): void;
  deleteModel(modelId: number): void;
  frameBone(bone: THREE.Bone): void;
  skinAllNativeRigs(): void;
  // Posing
  updateSliderLabel(slider: HTMLInputElement): void;
  applyPose(): void;
  resetBoneControl(uuid: string): void;
  setAllBoneCardsOpen(open: boolean): void;
  isBoneMovable(bone: THREE.Bone): boolean;
  toggleBoneGizmo(uuid: string, button: HTMLElement, requestedMode?: GizmoModeRequest): void;
  attachGizmo(bone: THREE.Bone, button: HTMLElement | null, requestedMode?: GizmoModeRequest): void;
  refreshMoveControls(): void;
  captureRotateGizmoChange(): void;
  captureMoveGizmoChange(): void;
  handleCanvasPointerDown(event: PointerEvent): void;
  handleCanvasPointerUp(event: PointerEvent): void;
  // Pose history
  takePoseSnapshot(): PoseSnapshotLike | null;
  recordHistoryStep(snapshot: PoseSnapshotLike | null): void;
  beginSliderGesture(): void;
  endSliderGesture(): void;
  resetPose(): void;
  undoPoseChange(): void;
  redoPoseChange(): void;
  savePoseCheckpoint(): void;
  restorePoseCheckpoint(): void;
  updateHistoryButtons(): void;
  handleHistoryShortcut(event: KeyboardEvent): void;
  // Smart poses
  chooseSmartPose(poseId: number): void;
  applySmartPose(poseId: number): void;
  applyPoseAmount(): void;
  clearSmartPose(): void;
  closeSmartPoseWarning(): void;
  // STL export
  openExportDialog(): void;
  closeExportDialog(): void;
  runStlExport(mode: ExportMode): unknown;
  // Camera views
  showCameraView(view: string, button: HTMLElement | null): void;
  stepCameraAnimation(time: number): void;
  // Backdrops
  loadBackgroundImage(event: Event): unknown;
  removeBackgroundImage(): void;
  loadFloorImage(event: Event): unknown;
  removeFloorImage(): void;
  applyFloorRepeat(): void;
  fitBackgroundImage(): void;
}

export type ShellOperationName = keyof ShellOperations;

/** Neutral results of operations that return something. */
const neutralResults: Partial<Record<ShellOperationName, unknown>> = {
  takePoseSnapshot: null,
  isBoneMovable: false,
};

const registered = new Set<ShellOperationName>();
const warned = new Set<ShellOperationName>();

function placeholder(name: ShellOperationName): (...args: unknown[]) => unknown {
  return () => {
    if (!warned.has(name)) {
      warned.add(name);
      console.warn(`Quillmoor3D: "${name}" is not available in this build; ignored.`);
    }
    return neutralResults[name];
  };
}

// Every name once; `satisfies` makes the compiler reject a missing or unknown one.
const operationNameTable = {
  importChosenModelFile: true, loadModelFromPageLink: true, clearAllModels: true, centerModelGroup: true,
  groundModelGroup: true, applySceneScale: true, setModelSize: true, resetModelSize: true, deleteModel: true,
  frameBone: true, skinAllNativeRigs: true, updateSliderLabel: true, applyPose: true, resetBoneControl: true,
  setAllBoneCardsOpen: true, isBoneMovable: true, toggleBoneGizmo: true, attachGizmo: true,
  refreshMoveControls: true, captureRotateGizmoChange: true, captureMoveGizmoChange: true,
  handleCanvasPointerDown: true, handleCanvasPointerUp: true, takePoseSnapshot: true, recordHistoryStep: true,
  beginSliderGesture: true, endSliderGesture: true, resetPose: true, undoPoseChange: true, redoPoseChange: true,
  savePoseCheckpoint: true, restorePoseCheckpoint: true, updateHistoryButtons: true, handleHistoryShortcut: true,
  chooseSmartPose: true, applySmartPose: true, applyPoseAmount: true, clearSmartPose: true,
  closeSmartPoseWarning: true, openExportDialog: true, closeExportDialog: true, runStlExport: true,
  showCameraView: true, stepCameraAnimation: true, loadBackgroundImage: true, removeBackgroundImage: true,
  loadFloorImage: true, removeFloorImage: true, applyFloorRepeat: true, fitBackgroundImage: true,
} satisfies Record<ShellOperationName, true>;

const operationNameList = Object.keys(operationNameTable) as ShellOperationName[];

/** Every operation name of the registry, in declaration order. */
export const shellOperationNames: readonly ShellOperationName[] = operationNameList;

/** The live table the shell calls through; always complete. */
export const shellOperations: ShellOperations = Object.fromEntries(
  operationNameList.map((name) => [name, placeholder(name)]),
) as unknown as ShellOperations;

/** Supplies (or replaces) operations; only own, function-valued entries count. */
export function registerShellOperations(provided: Partial<ShellOperations>): void {
  for (const [name, operation] of Object.entries(provided)) {
    if (!operationNameList.includes(name as ShellOperationName)) {
      throw new Error(`Unknown shell operation "${name}"`);
    }
    if (typeof operation !== 'function') {
      throw new Error(`Shell operation "${name}" must be a function`);
    }
    (shellOperations as unknown as Record<string, unknown>)[name] = operation;
    registered.add(name as ShellOperationName);
  }
}

/** The operations that no subsystem has supplied yet. */
export function unregisteredShellOperations(): ShellOperationName[] {
  return operationNameList.filter((name) => !registered.has(name));
}

export interface ReadableCell<T> {
  get(): T;
}

export interface StateCell<T> extends ReadableCell<T> {
  set(value: T): void;
}

/** State owned elsewhere that the shell's handlers read or write. */
export interface ShellState {
  /** Posing: true while a gizmo drag lasts. */
  gizmoDragging: StateCell<boolean>;
  /** Pose history: the snapshot taken at the start of the gizmo drag under way. */
  gizmoDragSnapshot: StateCell<PoseSnapshotLike | null>;
  /** Click picking: where the last left-button press on the canvas was. */
  pointerDownPosition: StateCell<{ x: number; y: number } | null>;
  /** Posing: the move-all switch. */
  moveAllEnabled: StateCell<boolean>;
  selectedBone: ReadableCell<THREE.Bone | null>;
  selectedGizmoButton: ReadableCell<HTMLElement | null>;
  gizmoMode: ReadableCell<string | null>;
  /** Smart poses: the pose waiting behind the unsaved-changes dialog. */
  pendingSmartPoseId: ReadableCell<number | null>;
  boneControlsByUuid: ReadableCell<BoneControlLookup>;
  sceneRig: ReadableCell<SceneRigBones | null | undefined>;
  modelGroup: ReadableCell<THREE.Object3D | null | undefined>;
}

function localCell<T>(start: T): StateCell<T> {
  let value = start;
  return {
    get: () => value,
    set: (next: T) => {
      value = next;
    },
  };
}

const noBoneControls: BoneControlLookup = { get: () => undefined };

/** The live state table the shell reads through. */
export const shellState: ShellState = {
  gizmoDragging: localCell(false),
  gizmoDragSnapshot: localCell<PoseSnapshotLike | null>(null),
  pointerDownPosition: localCell<{ x: number; y: number } | null>(null),
  moveAllEnabled: localCell(false),
  selectedBone: localCell<THREE.Bone | null>(null),
  selectedGizmoButton: localCell<HTMLElement | null>(null),
  gizmoMode: localCell<string | null>(null),
  pendingSmartPoseId: localCell<number | null>(null),
  boneControlsByUuid: localCell(noBoneControls),
  sceneRig: localCell<SceneRigBones | null | undefined>(null),
  modelGroup: localCell<THREE.Object3D | null | undefined>(null),
};

/** Binds state cells to their owner's variables (or replaces earlier bindings). */
export function registerShellState(provided: Partial<ShellState>): void {
  for (const [name, cell] of Object.entries(provided)) {
    if (!(name in shellState)) throw new Error(`Unknown shell state "${name}"`);
    if (!cell || typeof (cell as ReadableCell<unknown>).get !== 'function') {
      throw new Error(`Shell state "${name}" needs a get function`);
    }
    (shellState as unknown as Record<string, unknown>)[name] = cell;
  }
}
