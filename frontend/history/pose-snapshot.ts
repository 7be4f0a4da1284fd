// Pose snapshots: plain, JSON-safe copies of every bone control, the scene size
// and every model's own transform; the unit of undo, redo and the checkpoint.
// Taking, comparing and writing one back are pure over the objects passed in.
import { Quaternion, type Object3D } from 'three';
import type { BoneControl, BoneControlNumbers } from '../posing/bone-controls';

type Vector3Tuple = [number, number, number];
type QuaternionTuple = [number, number, number, number];

interface BoneSnapshot extends BoneControlNumbers {
  hasGizmoQuaternion: boolean;
  gizmoQuaternion: QuaternionTuple;
}

interface ModelSnapshot {
  id: number;
  position: Vector3Tuple;
  quaternion: QuaternionTuple;
  scale: Vector3Tuple;
  modelScale: number;
}

/** Never changed after it is taken. */
export interface PoseSnapshot {
  /** Keyed by bone uuid, in the order of the controls map. */
  bones: Record<string, BoneSnapshot>;
  sceneScale: Vector3Tuple;
  models: ModelSnapshot[];
}

/** The parts of a model record that a snapshot reads and writes. */
export interface SnapshotModel {
  id: number;
  object: Object3D | null | undefined;
  modelScale: number;
}

function boneSnapshot(control: BoneControl): BoneSnapshot {
  const q = control.gizmoQuaternion;
  return {
    tx: control.tx,
    ty: control.ty,
    tz: control.tz,
    rx: control.rx,
    ry: control.ry,
    rz: control.rz,
    sx: control.sx,
    sy: control.sy,
    sz: control.sz,
    hasGizmoQuaternion: control.hasGizmoQuaternion === true,
    gizmoQuaternion: q ? [q.x, q.y, q.z, q.w] : [0, 0, 0, 1],
  };
}

/** A model's size: its `modelScale`, else its root's x scale, else 1. */
export function modelSizeOf(model: SnapshotModel): number {
  return model.modelScale || model.object?.scale.x || 1;
}

function modelSnapshot(model: SnapshotModel): ModelSnapshot {
  const root = model.object;
  return {
    id: model.id,
    position: root ? (root.position.toArray() as Vector3Tuple) : [0, 0, 0],
    quaternion: root ? (root.quaternion.toArray() as QuaternionTuple) : [0, 0, 0, 1],
    scale: root ? (root.scale.toArray() as Vector3Tuple) : [1, 1, 1],
    modelScale: modelSizeOf(model),
  };
}

/** A snapshot of the given state; null without a model group. */
export function snapshotPose(
  controls: ReadonlyMap<string, BoneControl>,
  modelGroup: Object3D | null | undefined,
  models: readonly SnapshotModel[],
): PoseSnapshot | null {
  if (!modelGroup) return null;
  // No prototype: a key is only ever a bone's uuid.
  const bones = Object.create(null) as Record<string, BoneSnapshot>;
  for (const [uuid, control] of controls) bones[uuid] = boneSnapshot(control);
  return {
    bones,
    sceneScale: modelGroup.scale.toArray() as Vector3Tuple,
    models: models.map(modelSnapshot),
  };
}

// A snapshot never changes, so its JSON text is made once.
const jsonTexts = new WeakMap<PoseSnapshot, string>();

function jsonOf(snapshot: PoseSnapshot): string {
  let text = jsonTexts.get(snapshot);
  if (text === undefined) {
    text = JSON.stringify(snapshot);
    jsonTexts.set(snapshot, text);
  }
  return text;
}

/** Equal when both are null (or the same), or when their JSON texts are identical. */
export function snapshotsEqual(a: PoseSnapshot | null | undefined, b: PoseSnapshot | null | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return !a && !b;
  return jsonOf(a) === jsonOf(b);
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function tupleOr(value: unknown, fallback: readonly number[]): number[] {
  const list = Array.isArray(value) ? value : [];
  return fallback.map((standIn, i) => numberOr(list[i], standIn));
}

/**
 * Writes a snapshot's values into the current controls and models: entries of
 * bones without a control and of removed models are skipped, and controls and
 * models without an entry keep their values. The scene scale is set when the
 * snapshot has one. Sliders and the pose are the caller's.
 */
export function writeSnapshotValues(
  snapshot: PoseSnapshot,
  controls: ReadonlyMap<string, BoneControl>,
  findModel: (id: number) => SnapshotModel | null,
  modelGroup: Object3D,
): void {
  for (const [uuid, entry] of Object.entries(snapshot.bones ?? {})) {
    const control = controls.get(uuid);
    if (!control || !entry) continue;
    control.tx = numberOr(entry.tx, 0);
    control.ty = numberOr(entry.ty, 0);
    control.tz = numberOr(entry.tz, 0);
    control.rx = numberOr(entry.rx, 0);
    control.ry = numberOr(entry.ry, 0);
    control.rz = numberOr(entry.rz, 0);
    control.sx = numberOr(entry.sx, 1);
    control.sy = numberOr(entry.sy, 1);
    control.sz = numberOr(entry.sz, 1);
    control.hasGizmoQuaternion = entry.hasGizmoQuaternion === true;
    const [x, y, z, w] = tupleOr(entry.gizmoQuaternion, [0, 0, 0, 1]);
    if (!control.gizmoQuaternion) control.gizmoQuaternion = new Quaternion();
    control.gizmoQuaternion.set(x!, y!, z!, w!).normalize();
  }

  for (const entry of snapshot.models ?? []) {
    const model = findModel(entry.id);
    const root = model?.object;
    if (!model || !root) continue;
    root.position.fromArray(tupleOr(entry.position, [0, 0, 0]));
    root.quaternion.fromArray(tupleOr(entry.quaternion, [0, 0, 0, 1]));
    root.scale.fromArray(tupleOr(entry.scale, [1, 1, 1]));
    model.modelScale = numberOr(entry.modelScale, 0) || root.scale.x || 1;
  }

  if (Array.isArray(snapshot.sceneScale)) modelGroup.scale.fromArray(tupleOr(snapshot.sceneScale, [1, 1, 1]));
}
