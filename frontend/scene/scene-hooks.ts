// Calls that the model scene makes into posing, pose history and smart poses,
// and the smart-pose state it writes. The scene never imports those modules:
// each owner plugs its part in once, before the page starts.
//
//   registerSceneHooks({ buildBonePanel, updateBoneListText, detachGizmo });      // posing
//   registerSceneHooks({ forgetBoneControls, clearBoneControls });                 // posing
//   registerSceneHooks({ frameExportGroup });                                      // framing
//   registerSceneHooks({ clearPoseHistory });                                      // history
//   registerSceneHooks({ refreshSmartPosesPanel, showActiveSmartPoseModel });      // smart poses
//   registerSceneHookState({ activeSmartPoseModelId: { get, set }, selectedSmartPoseId: { get, set } });
//
// The table:
//   clearPoseHistory(dropCheckpoint)  empties undo and redo; also the saved checkpoint when true
//   buildBonePanel(bones)             rebuilds the bone panel for the scene rig's bones
//   updateBoneListText()              rewrites #boneList
//   detachGizmo()                     takes the gizmo off its bone
//   forgetBoneControls(uuids)         drops those bones' entries of `boneControlsByUuid`
//   clearBoneControls()               empties `boneControlsByUuid`
//   refreshSmartPosesPanel()          renders the smart-pose panel for the active model
//   showActiveSmartPoseModel(record)  writes the active-model line (null: "None")
//   frameExportGroup(group)           frames the visible meshes of an export group
//
// A hook nobody registered does nothing; a state cell nobody bound keeps its
// value locally. Registering again replaces the earlier entry. The scene reads
// the gizmo's bone through the shell's `shellState.selectedBone` and refreshes
// slider labels through `shellOperations.updateSliderLabel`, which posing
// already supplies to the shell.
import type { Bone } from 'three';
import type { StateCell } from '../shell/shell-operations';
import type { ExportGroup, ModelRecord } from './model-types';

// Method syntax on purpose: an owner may register a function whose parameter
// is its own, more precise type.
export interface SceneHooks {
  clearPoseHistory(dropCheckpoint: boolean): void;
  buildBonePanel(bones: readonly Bone[]): void;
  updateBoneListText(): void;
  detachGizmo(): void;
  forgetBoneControls(uuids: Iterable<string>): void;
  clearBoneControls(): void;
  refreshSmartPosesPanel(): void;
  showActiveSmartPoseModel(record: ModelRecord | null): void;
  frameExportGroup(group: ExportGroup): void;
}

export type SceneHookName = keyof SceneHooks;

const hookNameTable = {
  clearPoseHistory: true, buildBonePanel: true, updateBoneListText: true, detachGizmo: true,
  forgetBoneControls: true, clearBoneControls: true, refreshSmartPosesPanel: true,
  showActiveSmartPoseModel: true, frameExportGroup: true,
} satisfies Record<SceneHookName, true>;

const hookNames = Object.keys(hookNameTable) as SceneHookName[];

/** The live table the scene calls through; always complete. */
export const sceneHooks: SceneHooks = Object.fromEntries(hookNames.map((name) => [name, () => undefined])) as unknown as SceneHooks;

/** Supplies (or replaces) hooks; only known, function-valued entries are accepted. */
export function registerSceneHooks(provided: Partial<SceneHooks>): void {
  for (const [name, hook] of Object.entries(provided)) {
    if (!hookNames.includes(name as SceneHookName)) throw new Error(`Unknown scene hook "${name}"`);
    if (typeof hook !== 'function') throw new Error(`Scene hook "${name}" must be a function`);
    (sceneHooks as unknown as Record<string, unknown>)[name] = hook;
  }
}

/** Smart-pose state owned by the smart-pose module that the scene writes on add, remove and Clear All. */
export interface SceneHookState {
  /** The model whose poses the smart-pose panel shows. */
  activeSmartPoseModelId: StateCell<number | null>;
  /** The pose last applied. */
  selectedSmartPoseId: StateCell<number | null>;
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

export const sceneHookState: SceneHookState = {
  activeSmartPoseModelId: localCell<number | null>(null),
  selectedSmartPoseId: localCell<number | null>(null),
};

/** Binds the cells to their owner's variables (or replaces earlier bindings). */
export function registerSceneHookState(provided: Partial<SceneHookState>): void {
  for (const [name, cell] of Object.entries(provided)) {
    if (!(name in sceneHookState)) throw new Error(`Unknown scene hook state "${name}"`);
    const candidate = cell as Partial<StateCell<unknown>> | undefined;
    if (typeof candidate?.get !== 'function' || typeof candidate.set !== 'function') {
      throw new Error(`Scene hook state "${name}" needs get and set functions`);
    }
    (sceneHookState as unknown as Record<string, unknown>)[name] = cell;
  }
}
