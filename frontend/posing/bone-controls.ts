// The pose of every posable bone as an offset from its rest pose, one record
// per bone uuid. The map object itself lives for the whole page; rebuilding the
// bone panel refills it in place, so every holder of it sees the current set.
import { Quaternion } from 'three';
import { boneControlNames, isRotationControl, type BoneControlName } from '../shell/control-values';
import { compareBoneNames, isHelperBone } from './bone-names';
import type { NamedBone } from '../scene/name-rules';

/**
 * Offsets `tx` `ty` `tz` in the parent's space, `rx` `ry` `rz` in degrees about the
 * bone's rest-oriented axes, `sx` `sy` `sz` as factors of the rest scale.
 */
export type BoneControlNumbers = Record<BoneControlName, number>;

export interface BoneControl extends BoneControlNumbers {
  /** Rotation offset written by the rotate gizmo or a smart pose. */
  gizmoQuaternion: Quaternion;
  /** True when `gizmoQuaternion` stands in for `rx`, `ry`, `rz`. */
  hasGizmoQuaternion: boolean;
}

/** The nine numeric fields, in panel order. */
export const boneControlFields = boneControlNames;
export type BoneControlField = (typeof boneControlFields)[number];

/** The default of a field: factors are 1, offsets and angles 0. */
export function defaultFieldValue(field: string): number {
  return field.startsWith('s') ? 1 : 0;
}

export function createBoneControl(): BoneControl {
  return {
    tx: 0, ty: 0, tz: 0,
    rx: 0, ry: 0, rz: 0,
    sx: 1, sy: 1, sz: 1,
    gizmoQuaternion: new Quaternion(),
    hasGizmoQuaternion: false,
  };
}

/** Writes the defaults into an existing record (it stays the same object). */
export function resetBoneControlValues(control: BoneControl): void {
  for (const field of boneControlFields) control[field] = defaultFieldValue(field);
  control.hasGizmoQuaternion = false;
  if (control.gizmoQuaternion) control.gizmoQuaternion.identity();
  else control.gizmoQuaternion = new Quaternion();
}

/** One record per bone of the bone panel, in the order of `compareBoneNames`. */
export const boneControlsByUuid = new Map<string, BoneControl>();

/** The bones that get a card: no helper bones, sorted by name on a copy (stable). */
export function posableBonesInPanelOrder<T extends NamedBone>(bones: readonly T[]): T[] {
  return bones.filter((bone) => !isHelperBone(bone)).sort(compareBoneNames);
}

/**
 * Refills `controls` with exactly the given bones, in their order: a bone that
 * had a record keeps that very record, a new bone gets the defaults.
 */
export function carryOverBoneControls(
  controls: Map<string, BoneControl>,
  bones: readonly { uuid: string }[],
): void {
  const entries = bones.map((bone): [string, BoneControl] => [bone.uuid, controls.get(bone.uuid) ?? createBoneControl()]);
  controls.clear();
  for (const [uuid, control] of entries) controls.set(uuid, control);
}

/** Drops the records of the given bones (a removed model's). */
export function forgetBoneControls(uuids: Iterable<string>, controls: Map<string, BoneControl> = boneControlsByUuid): void {
  for (const uuid of uuids) controls.delete(uuid);
}

/** Empties the map (Clear All). */
export function clearBoneControls(controls: Map<string, BoneControl> = boneControlsByUuid): void {
  controls.clear();
}

/**
 * A bone slider moved: its value goes into the bone's control. A rotation
 * slider also replaces whatever rotation the gizmo left behind. False when
 * the bone has no control.
 */
export function setBoneControlValue(
  uuid: string,
  controlName: BoneControlName,
  value: number,
  controls: Map<string, BoneControl> = boneControlsByUuid,
): boolean {
  const control = controls.get(uuid);
  if (!control) return false;
  control[controlName] = value;
  if (isRotationControl(controlName)) {
    control.hasGizmoQuaternion = false;
    control.gizmoQuaternion.identity();
  }
  return true;
}
