// The records of the model scene that other subsystems read: loaded models,
// their export groups and their built-in poses.
import type * as THREE from 'three';

/** One bone entry of a smart pose, copied from model metadata with all its keys. */
export interface SmartPoseBone {
  bone?: unknown;
  uuid?: unknown;
  tx?: unknown;
  ty?: unknown;
  tz?: unknown;
  rx?: unknown;
  ry?: unknown;
  rz?: unknown;
  sx?: unknown;
  sy?: unknown;
  sz?: unknown;
  hasGizmoQuaternion?: unknown;
  gizmoQuaternion?: unknown;
  [key: string]: unknown;
}

/** A named built-in pose of a model. */
export interface SmartPose {
  id: number;
  name: string;
  /** Every entry of the metadata's list: `SmartPoseBone` objects, and whatever else the file holds (which sets no bone). */
  bones: unknown[];
}

/** One loaded model. */
export interface ModelRecord {
  /** From 1, never reused during the page's life. */
  id: number;
  fileName: string;
  /** Unique among the loaded models without regard to letter case. */
  displayName: string;
  /** The model's root, a child of the model group. */
  object: THREE.Object3D;
  /** The model's own uniform size, 0.1 to 3. */
  modelScale: number;
  meshes: THREE.Mesh[];
  bones: THREE.Bone[];
  boneUuids: Set<string>;
  smartPoses: SmartPose[];
}

/** The meshes of one model that are shown, hidden and exported together. */
export interface ExportGroup {
  key: string;
  rootBone: THREE.Bone | null;
  rootName: string;
  name: string;
  isCharacter: boolean;
  modelRecord: ModelRecord | null;
  /** The Show state. */
  visible: boolean;
  meshes: THREE.Mesh[];
  /** The Export state; unset for groups without an owning model. */
  selected?: boolean;
  displayName?: string;
  exportLabel?: string;
}
