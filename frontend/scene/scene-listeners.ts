// What the model scene tells posing, the pose history and the smart poses when
// models come and go. The scene never imports those subsystems: the page's
// start-up hands it one complete listener object, once.
import type { Bone } from 'three';
import type { ModelRecord } from './model-types';

export interface SceneListeners {
  /** Empties undo and redo; with true also the saved checkpoint. Returns how to put them back if the add fails. */
  clearPoseHistory(dropCheckpoint: boolean): () => void;
  /** Rebuilds the bone panel and the bone list for the scene rig's bones. */
  rebuildBonePanel(bones: readonly Bone[]): void;
  /** The bone that holds the gizmo, if any. */
  selectedBone(): Bone | null;
  /** Takes the gizmo off its bone. */
  detachGizmo(): void;
  /** Drops those bones' controls (a removed model's). */
  forgetBoneControls(uuids: Iterable<string>): void;
  /** Drops every bone control (Clear All). */
  clearBoneControls(): void;
  /** Rewrites the value label beside a bone-panel slider. */
  updateSliderLabel(slider: HTMLInputElement): void;
  /** A model was added; returns how to take that back if the add fails. */
  smartPoseModelAdded(record: ModelRecord): () => void;
  /** A model was removed. */
  smartPoseModelRemoved(record: ModelRecord): void;
  /** Every model went. */
  smartPosesCleared(): void;
  /** Renders the smart-pose panel for the active model. */
  refreshSmartPosesPanel(): void;
}

let listeners: SceneListeners | null = null;

/** Joins the scene to its listeners; once, at page start-up. */
export function connectScene(given: SceneListeners): void {
  if (listeners) throw new Error('The model scene is already connected');
  listeners = given;
}

/** The listeners; an error while the page start-up has not connected them. */
export function sceneListeners(): SceneListeners {
  if (!listeners) throw new Error('The model scene is not connected to posing, history and smart poses');
  return listeners;
}
