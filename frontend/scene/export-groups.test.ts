import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { Bone, BoxGeometry, Group, Mesh, Object3D, Skeleton, SkinnedMesh, Texture } from 'three';
import { FIXTURES_FOLDER, installLoaderStubs, parseGltf, readArrayBuffer, readFixtureText } from '../../tests/support/model-loaders';
import { buildExportGroups, findGroupRootBone, formatObjectName, isCharacterRootName } from './export-groups';
import type { ModelRecord } from './model-types';
import { collectModelParts, MODEL_ID_KEY } from './model-parts';
import { buildQM3DModel } from '../rig/native-rig';
import { findExportGroupOfBone, sceneState } from './scene-state';

beforeAll(installLoaderStubs);

const qm3dEnvironment = { prettifyFileName: (name: string) => name, createTexture: () => new Texture(), log: () => {} };

/** A model group with the given roots as records 1, 2, ... named as given. */
function sceneOf(...models: [root: Object3D, displayName: string][]): { group: Group; records: ModelRecord[] } {
  const group = new Group();
  const records = models.map(([root, displayName], index) => {
    const id = index + 1;
    root.userData[MODEL_ID_KEY] = id;
    group.add(root);
    return { id, fileName: `${displayName}.glb`, displayName, object: root, modelScale: 1, smartPoses: [], ...collectModelParts(root, id) };
  });
  return { group, records };
}

function ownerIn(records: readonly ModelRecord[]) {
  return (object: Object3D): ModelRecord | null => {
    for (let current: Object3D | null = object; current; current = current.parent) {
      const id: unknown = current.userData[MODEL_ID_KEY];
      if (id !== undefined) return records.find((record) => record.id === id) ?? null;
    }
    return null;
  };
}

function groupsOf(...models: [root: Object3D, displayName: string][]) {
  const { group, records } = sceneOf(...models);
  return buildExportGroups(group, records, ownerIn(records));
}

async function loadKnight(): Promise<Object3D> {
  return (await parseGltf(readArrayBuffer(join(FIXTURES_FOLDER, 'Knight.glb')))).scene;
}

function bone(name: string, parent?: Bone): Bone {
  const made = new Bone();
  made.name = name;
  parent?.add(made);
  return made;
}

function skinnedTo(bones: Bone[], name = 'Skinned'): SkinnedMesh {
  const mesh = new SkinnedMesh(new BoxGeometry());
  mesh.name = name;
  mesh.bind(new Skeleton(bones));
  return mesh;
}

describe('the Knight: character, sword and loose shield', () => {
  it('gives three groups with their names, labels and ticks', async () => {
    const groups = groupsOf([await loadKnight(), 'Knight']);
    expect(
      groups.map(({ name, rootName, isCharacter, selected, visible, displayName, exportLabel }) => ({
        name, rootName, isCharacter, selected, visible, displayName, exportLabel,
      })),
    ).toEqual([
      { name: 'Character', rootName: 'Root_Character', isCharacter: true, selected: true, visible: true, displayName: 'Knight', exportLabel: 'Knight' },
      { name: 'Sword', rootName: 'root_sword', isCharacter: false, selected: false, visible: true, displayName: 'Knight \u2014 Sword', exportLabel: 'Knight_Sword' },
      { name: 'Knight', rootName: '', isCharacter: false, selected: false, visible: true, displayName: 'Knight \u2014 Knight', exportLabel: 'Knight_Knight' },
    ]);
    expect(groups.map((group) => group.key)).toEqual([
      `model:1:root:${groups[0]!.rootBone!.uuid}`,
      `model:1:root:${groups[1]!.rootBone!.uuid}`,
      'model:1:unrigged-model',
    ]);
    // The body's two primitives share the character group.
    expect(groups.map((group) => group.meshes.length)).toEqual([2, 1, 1]);
    expect(groups[2]!.rootBone).toBeNull();
  });

  it('finds the group of a bone by climbing to its root bone', async () => {
    const knight = await loadKnight();
    const groups = groupsOf([knight, 'Knight']);
    sceneState.exportGroups = groups;
    try {
      expect(findExportGroupOfBone(knight.getObjectByName('Head') as Bone)?.name).toBe('Character');
      expect(findExportGroupOfBone(knight.getObjectByName('Sword_Blade') as Bone)?.name).toBe('Sword');
    } finally {
      sceneState.exportGroups = [];
    }
  });

  it('ticks only the main group of each model; the second model is numbered apart', async () => {
    const groups = groupsOf([await loadKnight(), 'Knight'], [await loadKnight(), 'Knight 2']);
    expect(groups.filter((group) => group.selected).map((group) => group.displayName)).toEqual(['Knight', 'Knight 2']);
    expect(groups.map((group) => group.key.split(':')[1])).toEqual(['1', '1', '1', '2', '2', '2']);
  });

  it('keeps a group that its Show switch hid hidden through a rebuild', async () => {
    const { group, records } = sceneOf([await loadKnight(), 'Knight']);
    const first = buildExportGroups(group, records, ownerIn(records));
    const hidden = new Set([first[1]!.key]);
    const again = buildExportGroups(group, records, ownerIn(records), (key) => hidden.has(key));
    expect(again.map((entry) => entry.visible)).toEqual([true, false, true]);
  });
});

describe('grouping rules', () => {
  it('makes the first group the main one when no root is a character root', () => {
    const root = new Group();
    const hips = bone('Hips');
    bone('Spine', hips);
    const loose = new Mesh(new BoxGeometry());
    root.add(hips, skinnedTo([hips, hips.children[0] as Bone], 'Body'), loose);
    const groups = groupsOf([root, 'Walker']);
    expect(groups.map((g) => [g.name, g.isCharacter, g.selected, g.displayName])).toEqual([
      ['Hips', true, true, 'Walker'],
      ['Walker', false, false, 'Walker \u2014 Walker'],
    ]);
  });

  it('puts meshes of an empty skeleton into the unrigged group', () => {
    const root = new Group();
    const empty = new SkinnedMesh(new BoxGeometry());
    empty.bind(new Skeleton([]));
    root.add(empty);
    const groups = groupsOf([root, 'Empty']);
    expect(groups.map((g) => [g.key, g.name, g.selected])).toEqual([['model:1:unrigged-model', 'Empty', true]]);
  });

  it('gives no group for helper and preview meshes', () => {
    const root = new Group();
    const helper = new Mesh(new BoxGeometry());
    helper.userData['quillmoorHelper'] = true;
    const preview = new Mesh(new BoxGeometry());
    preview.userData['quillmoorPreviewOnly'] = true;
    root.add(helper, preview);
    expect(groupsOf([root, 'Helpers'])).toEqual([]);
  });

  it('names a mesh without an owning model after the mesh, and gives it no tick', () => {
    const group = new Group();
    const stray = new Mesh(new BoxGeometry());
    stray.name = '02_crate-lid';
    const unnamed = new Mesh(new BoxGeometry());
    const other = new Group();
    other.add(unnamed);
    group.add(stray);
    expect(buildExportGroups(group, [], () => null).map((g) => [g.key, g.name, g.selected, g.displayName])).toEqual([
      ['model:unknown:unrigged-model', 'Crate Lid', undefined, undefined],
    ]);
    expect(buildExportGroups(other, [], () => null)[0]!.name).toBe('Unrigged Object');
  });

  it('gives a QM3D model one unrigged group named after the model, and no group for its bones', () => {
    const root = buildQM3DModel(JSON.parse(readFixtureText('figure.qm3d')), 'figure.qm3d', qm3dEnvironment);
    const groups = groupsOf([root, 'Fixture Figure']);
    expect(groups.map((g) => [g.key, g.name, g.selected, g.isCharacter, g.meshes.length])).toEqual([
      ['model:1:unrigged-model', 'Fixture Figure', true, true, 1],
    ]);
    sceneState.exportGroups = groups;
    try {
      expect(findExportGroupOfBone(root.getObjectByName('Head') as Bone)).toBeNull();
    } finally {
      sceneState.exportGroups = [];
    }
  });
});

describe('findGroupRootBone', () => {
  it('prefers a character root among the root-named bones, else the first root-named bone', () => {
    const rootProp = bone('Root_Prop');
    const rootCharacter = bone('02-ROOT.character.main');
    const hips = bone('Hips', rootCharacter);
    expect(findGroupRootBone(new Skeleton([hips, rootProp, rootCharacter]))).toBe(rootCharacter);
    expect(findGroupRootBone(new Skeleton([hips, rootProp]))).toBe(rootProp);
  });

  it('takes the topmost bone of the skeleton without root-named bones', () => {
    const outside = bone('Armature');
    const hips = bone('Hips', outside);
    const spine = bone('Spine', hips);
    expect(findGroupRootBone(new Skeleton([spine, hips]))).toBe(hips);
  });

  it('falls back to the first bone when every bone has its parent in the skeleton', () => {
    const a = bone('A');
    const b = bone('B', a);
    a.parent = b;
    expect(findGroupRootBone(new Skeleton([a, b]))).toBe(a);
  });

  it('is null without a skeleton or bones', () => {
    expect(findGroupRootBone(null)).toBeNull();
    expect(findGroupRootBone(new Skeleton([]))).toBeNull();
  });
});

describe('names', () => {
  it.each([
    ['Root_Character', true],
    ['01_Root-Character', true],
    ['character', true],
    ['RootCharacter_Main', true],
    ['CharacterRoot', false],
    ['Root', false],
    ['', false],
    [null, false],
  ])('isCharacterRootName(%j) is %s', (name, expected) => {
    expect(isCharacterRootName(name)).toBe(expected);
  });

  it.each([
    ['Root_Character', 'Character'],
    ['01_Root-Character', 'Character'],
    ['root_sword', 'Sword'],
    ['root', 'Object'],
    ['', 'Object'],
    [null, 'Object'],
    ['Hips', 'Hips'],
    ['ROOT..long__Sword', 'Long Sword'],
    ['LongSword', 'Longsword'],
  ])('formatObjectName(%j) is %s', (name, expected) => {
    expect(formatObjectName(name)).toBe(expected);
  });
});
