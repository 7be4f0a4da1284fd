// Export groups: the meshes of each model that are shown, hidden and exported
// together. One group per root bone that a model's skinned meshes resolve
// to, one for all its meshes that are not skinned. Pure rules; the scene's
// list is rebuilt by export-group-rebuild.ts.
import type { Bone, Mesh, Object3D, Skeleton } from 'three';
import { isRootBone, stripLeadingNumberPrefix, toLowerAlphanumeric, toTitleCase } from './name-rules';
import type { ExportGroup, ModelRecord } from './model-types';
import { collapseSeparators } from './model-names';
import { isBone, isMesh, isSkinnedMesh, PREVIEW_ONLY_KEY } from './model-parts';
import { walkObjects } from '../rig/object-walk';

const HELPER_KEY = 'quillmoorHelper';
const UNRIGGED_OBJECT_NAME = 'Unrigged Object';
const EM_DASH_SEPARATOR = ' \u2014 ';

/** A character's root: without its number prefix the name reads "character" or begins "rootcharacter". */
export function isCharacterRootName(name: string | null | undefined): boolean {
  const simple = toLowerAlphanumeric(stripLeadingNumberPrefix(name ? String(name) : ''));
  return simple === 'character' || simple.startsWith('rootcharacter');
}

/** A group's name from a bone or mesh name: "Root_Character" gives "Character", "01_root-long_sword" "Long Sword". */
export function formatObjectName(name: string | null | undefined): string {
  let text = stripLeadingNumberPrefix(name ? String(name) : 'Object');
  text = text.replace(/^root[_\-.\s]*/i, '');
  text = collapseSeparators(text);
  return text ? toTitleCase(text) : 'Object';
}

/**
 * The bone that roots the group of a skeleton's meshes: the first root-named
 * bone that is a character root, else the first root-named bone, else the
 * topmost bone, else the first bone; null for an empty skeleton.
 */
export function findGroupRootBone(skeleton: Skeleton | null | undefined): Bone | null {
  if (!skeleton || !Array.isArray(skeleton.bones)) return null;
  const bones = skeleton.bones.filter((bone): bone is Bone => Boolean(bone));
  const rootNamed = bones.filter((bone) => isRootBone(bone));
  if (rootNamed.length > 0) return rootNamed.find((bone) => isCharacterRootName(bone.name)) ?? rootNamed[0]!;
  const topmost = bones.find((bone) => !isBone(bone.parent) || !bones.includes(bone.parent));
  return topmost ?? bones[0] ?? null;
}

/** Whether a mesh belongs to an export group at all. */
function isExportableMesh(object: Object3D): object is Mesh {
  return isMesh(object) && !object.userData[HELPER_KEY] && !object.userData[PREVIEW_ONLY_KEY];
}

/**
 * The groups of every exportable mesh under `modelGroup`, in the order the
 * depth-first walk first meets them, with the main group of each model
 * ticked for export. `wasHidden` says whether the group of a key was hidden
 * by its Show switch before the rebuild; such a group stays hidden.
 */
export function buildExportGroups(
  modelGroup: Object3D | null | undefined,
  records: readonly ModelRecord[],
  findOwner: (object: Object3D) => ModelRecord | null,
  wasHidden: (key: string) => boolean = () => false,
): ExportGroup[] {
  if (!modelGroup) return [];
  const groups: ExportGroup[] = [];
  const byKey = new Map<string, ExportGroup>();
  walkObjects(modelGroup, (object) => {
    if (!isExportableMesh(object)) return;
    const record = findOwner(object);
    const rootBone = isSkinnedMesh(object) && object.skeleton ? findGroupRootBone(object.skeleton) : null;
    const modelPart = record ? `model:${record.id}:` : 'model:unknown:';
    const key = rootBone ? `${modelPart}root:${rootBone.uuid}` : `${modelPart}unrigged-model`;
    let group = byKey.get(key);
    if (!group) {
      const name = rootBone
        ? formatObjectName(rootBone.name)
        : record
          ? record.displayName
          : object.name
            ? formatObjectName(object.name)
            : UNRIGGED_OBJECT_NAME;
      group = {
        key,
        rootBone,
        rootName: rootBone ? rootBone.name : '',
        name,
        isCharacter: rootBone ? isCharacterRootName(rootBone.name) : false,
        modelRecord: record,
        visible: !wasHidden(key),
        meshes: [],
      };
      byKey.set(key, group);
      groups.push(group);
    }
    group.meshes.push(object);
  });

  for (const record of records) {
    const own = groups.filter((group) => group.modelRecord === record);
    if (own.length === 0) continue;
    const main = own.find((group) => group.isCharacter) ?? own[0]!;
    main.isCharacter = true;
    for (const group of own) {
      const isMain = group === main;
      group.selected = isMain;
      group.displayName = isMain ? record.displayName : `${record.displayName}${EM_DASH_SEPARATOR}${group.name}`;
      group.exportLabel = isMain ? record.displayName : `${record.displayName}_${group.name}`;
    }
  }
  return groups;
}

/** The name a group goes by in the list and the status line. */
export function exportGroupLabel(group: ExportGroup): string {
  return group.displayName ?? group.name;
}
