// What the bone panel shows for a list of bones: the groups in their fixed
// order, the cards inside them, their titles and model tools. Scene look-ups
// come in as functions so that the rules run without a page.
import type { Bone, Object3D } from 'three';
import { carryOverBoneControls, posableBonesInPanelOrder, type BoneControl } from './bone-controls';
import { BONE_GROUPS, boneCardTitle, classifyBoneGroup, compareBonesInGroup, type BoneGroupId } from './bone-names';
import { isRootBone } from '../scene/name-rules';
import { helperBonesOnlyText, noBonesText, type BoneCardPlan, type BoneGroupPlan, type ModelToolsPlan } from './bone-panel-markup';

/** The parts of a model record that the panel reads. */
export interface PanelModel {
  id: number;
  displayName: string;
  object: Object3D | null | undefined;
  modelScale: number;
}

export interface PanelExportGroup {
  displayName?: string;
  modelRecord: PanelModel | null;
}

export interface BonePanelLookups {
  owningModel(bone: Bone): PanelModel | null;
  exportGroupOf(bone: Bone): PanelExportGroup | null;
  formatObjectName(name: string): string;
  loadedModelCount: number;
  moveAllEnabled: boolean;
}

export type BonePanelPlan = { message: string } | { groups: BoneGroupPlan[] };

/** A model's size as its root card shows it: its `modelScale`, else its root's x scale, else 1. */
function shownModelSize(model: PanelModel): number {
  return model.modelScale || model.object?.scale.x || 1;
}

function rootCardTitle(bone: Bone, group: PanelExportGroup | null, owner: PanelModel | null, lookups: BonePanelLookups): string {
  return group?.displayName || owner?.displayName || lookups.formatObjectName(bone.name || 'Object');
}

function cardPlan(bone: Bone, groupId: BoneGroupId, control: BoneControl, lookups: BonePanelLookups): BoneCardPlan {
  const owner = lookups.owningModel(bone);
  const isRoot = isRootBone(bone);
  let title: string;
  let modelTools: ModelToolsPlan | null = null;
  if (isRoot) {
    const group = lookups.exportGroupOf(bone);
    title = rootCardTitle(bone, group, owner, lookups);
    const model = group?.modelRecord ?? owner;
    if (model) modelTools = { modelId: model.id, size: shownModelSize(model) };
  } else {
    title = boneCardTitle(bone.name, owner?.displayName ?? null, lookups.loadedModelCount);
  }
  return {
    uuid: bone.uuid,
    groupId,
    title,
    modelRecordId: owner ? owner.id : null,
    isRoot,
    modelTools,
    moveAllEnabled: lookups.moveAllEnabled,
    values: control,
  };
}

/**
 * Refills `controls` with the panel's bones (records of bones still listed are
 * kept) and returns what the panel shows. The list passed in is not reordered.
 */
export function layOutBonePanel(
  bones: readonly Bone[],
  controls: Map<string, BoneControl>,
  lookups: BonePanelLookups,
): BonePanelPlan {
  if (bones.length === 0) {
    controls.clear();
    return { message: noBonesText };
  }
  const posable = posableBonesInPanelOrder(bones);
  carryOverBoneControls(controls, posable);
  if (posable.length === 0) return { message: helperBonesOnlyText };

  const byGroup = new Map<BoneGroupId, Bone[]>();
  for (const bone of posable) {
    const groupId = classifyBoneGroup(bone.name || '');
    const list = byGroup.get(groupId);
    if (list) list.push(bone);
    else byGroup.set(groupId, [bone]);
  }

  const groups: BoneGroupPlan[] = [];
  for (const group of BONE_GROUPS) {
    const members = byGroup.get(group.id);
    if (!members) continue;
    members.sort((a, b) => compareBonesInGroup(a, b, group.id));
    groups.push({
      id: group.id,
      title: group.title,
      open: group.openWhenBuilt,
      cards: members.map((bone) => cardPlan(bone, group.id, controls.get(bone.uuid)!, lookups)),
    });
  }
  return { groups };
}
