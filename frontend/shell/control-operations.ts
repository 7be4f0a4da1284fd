// What the page's control wiring calls in the subsystems above the shell. The
// shell never imports them: the page's start-up builds one complete object of
// the owners' functions and hands it to `wireControls`, so a missing
// operation is a compile error there.
import type * as THREE from 'three';
import type { BoneControlName } from './control-values';

/** A pose snapshot as the shell sees it: opaque, only handed back to the history. */
type PoseSnapshotLike = object;

type GizmoModeRequest = 'turn';
export type ExportMode = 'separate' | 'combined' | 'merged';

// Method syntax on purpose: an owner may pass a function whose parameter is its
// own, more precise type (its `PoseSnapshot`).
export interface ControlOperations {
  // Model scene
  importChosenModelFile(event: Event): unknown;
  clearAllModels(): void;
  centerModelGroup(): void;
  groundModelGroup(): void;
  applySceneScale(): void;
  setModelSize(modelId: number, factor: number): void;
  resetModelSize(modelId: number): void;
  deleteModel(modelId: number): void;
  frameBone(bone: THREE.Bone): void;
  /** The bones of the scene rig (none without one). */
  sceneRigBones(): readonly THREE.Bone[];
  // Posing
  updateSliderLabel(slider: HTMLInputElement): void;
  /** Writes a bone slider's value into its control; false when the bone has none. */
  setBoneControlValue(uuid: string, controlName: BoneControlName, value: number): boolean;
  applyPose(): void;
  resetBoneControl(uuid: string): void;
  setAllBoneCardsOpen(open: boolean): void;
  isBoneMovable(bone: THREE.Bone): boolean;
  toggleBoneGizmo(uuid: string, button: HTMLElement | null, requestedMode?: GizmoModeRequest): void;
  attachGizmo(bone: THREE.Bone, button: HTMLElement | null, requestedMode?: GizmoModeRequest): void;
  setMoveAllEnabled(enabled: boolean): void;
  refreshMoveControls(): void;
  selectedBone(): THREE.Bone | null;
  selectedGizmoButton(): HTMLElement | null;
  gizmoMode(): string | null;
  handleCanvasPointerDown(event: PointerEvent): void;
  handleCanvasPointerUp(event: PointerEvent): void;
  handleCanvasPointerCancel(): void;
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
  handleHistoryShortcut(event: KeyboardEvent): void;
  // Smart poses
  chooseSmartPose(poseId: number): void;
  applySmartPose(poseId: number): void;
  applyPoseAmount(): void;
  clearSmartPose(): void;
  closeSmartPoseWarning(): void;
  /** The pose waiting behind the unsaved-changes dialog. */
  pendingSmartPoseId(): number | null;
  // STL export
  openExportDialog(): void;
  closeExportDialog(): void;
  runStlExport(mode: ExportMode): unknown;
  // Camera views
  showCameraView(view: string, button: HTMLElement | null): void;
  // Backdrops
  loadBackgroundImage(event: Event): unknown;
  removeBackgroundImage(): void;
  loadFloorImage(event: Event): unknown;
  removeFloorImage(): void;
  applyFloorRepeat(): void;
}
