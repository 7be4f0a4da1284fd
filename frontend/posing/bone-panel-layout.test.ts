import { Bone, Group } from 'three';
import { describe, expect, it } from 'vitest';
import { formatObjectName } from '../scene/export-groups';
import { createBoneControl, type BoneControl } from './bone-controls';
import { layOutBonePanel, type BonePanelLookups, type PanelExportGroup, type PanelModel } from './bone-panel-layout';
import { helperBonesOnlyText, noBonesText } from './bone-panel-markup';

function bone(name: string): Bone {
  const b = new Bone();
  b.name = name;
  return b;
}

function model(id: number, displayName: string, modelScale = 1): PanelModel {
  return { id, displayName, object: new Group(), modelScale };
}

interface Scene {
  owners?: Map<Bone, PanelModel>;
  groups?: Map<Bone, PanelExportGroup>;
  loadedModelCount?: number;
  moveAllEnabled?: boolean;
}

function lookups(scene: Scene = {}): BonePanelLookups {
  return {
    owningModel: (b) => scene.owners?.get(b) ?? null,
    exportGroupOf: (b) => scene.groups?.get(b) ?? null,
    formatObjectName,
    loadedModelCount: scene.loadedModelCount ?? 1,
    moveAllEnabled: scene.moveAllEnabled ?? false,
  };
}

function groupsOf(plan: ReturnType<typeof layOutBonePanel>) {
  if ('message' in plan) throw new Error(`expected groups, got "${plan.message}"`);
  return plan.groups;
}

describe('layOutBonePanel', () => {
  it('writes the empty-list text and forgets every earlier record', () => {
    const controls = new Map<string, BoneControl>([['old', createBoneControl()]]);
    expect(layOutBonePanel([], controls, lookups())).toEqual({ message: noBonesText });
    expect(controls.size).toBe(0);
  });

  it('writes the helper-only text and leaves the map empty', () => {
    const controls = new Map<string, BoneControl>([['old', createBoneControl()]]);
    const plan = layOutBonePanel([bone('_ik'), bone('Armature'), bone('NEUTRAL-bone')], controls, lookups());
    expect(plan).toEqual({ message: helperBonesOnlyText });
    expect(controls.size).toBe(0);
  });

  it('groups the bones in the fixed order, opens only the roots and sorts inside each group', () => {
    const bones = ['Tail_2', 'Hand_L', 'Head', 'Root', 'Upper_Arm_L', 'Neck', 'Zed', 'Shoulder_L', 'Armature'].map(bone);
    const given = [...bones];
    const controls = new Map<string, BoneControl>();
    const groups = groupsOf(layOutBonePanel(bones, controls, lookups()));
    expect(groups.map((g) => [g.id, g.title, g.open])).toEqual([
      ['roots', 'Move Models & Objects', true],
      ['head-face', 'Head', false],
      ['left-arm', 'Left Arm', false],
      ['tail', 'Tail', false],
      ['other', 'Other', false],
    ]);
    const names = (id: string) => groups.find((g) => g.id === id)!.cards.map((c) => bones.find((b) => b.uuid === c.uuid)!.name);
    expect(names('head-face')).toEqual(['Head', 'Neck']);
    expect(names('left-arm')).toEqual(['Shoulder_L', 'Upper_Arm_L', 'Hand_L']);
    // The map follows name order, without the helper; the list passed in keeps its order.
    expect([...controls.keys()].map((uuid) => bones.find((b) => b.uuid === uuid)!.name)).toEqual([
      'Hand_L', 'Head', 'Neck', 'Root', 'Shoulder_L', 'Tail_2', 'Upper_Arm_L', 'Zed',
    ]);
    expect(bones).toEqual(given);
  });

  it('keeps the records of bones still listed and gives new bones the defaults', () => {
    const head = bone('Head');
    const gone = bone('Jaw');
    const kept = createBoneControl();
    kept.rx = 30.4;
    const controls = new Map<string, BoneControl>([[head.uuid, kept], [gone.uuid, createBoneControl()]]);
    const neck = bone('Neck');
    const groups = groupsOf(layOutBonePanel([neck, head], controls, lookups()));
    expect(controls.get(head.uuid)).toBe(kept);
    expect(controls.get(neck.uuid)).toEqual(createBoneControl());
    expect(controls.has(gone.uuid)).toBe(false);
    expect(groups[0]!.cards[0]!.values.rx).toBe(30.4);
  });

  it('puts the model name before regular card titles only when several models are loaded', () => {
    const head = bone('Head');
    const root = bone('Root');
    const knight = model(3, 'Knight & <Co>');
    const owners = new Map([[head, knight], [root, knight]]);
    const single = groupsOf(layOutBonePanel([head, root], new Map(), lookups({ owners, loadedModelCount: 1 })));
    const several = groupsOf(layOutBonePanel([head, root], new Map(), lookups({ owners, loadedModelCount: 2 })));
    expect(single.flatMap((g) => g.cards.map((c) => c.title))).toEqual(['Knight & <Co>', 'Head']);
    expect(several.flatMap((g) => g.cards.map((c) => c.title))).toEqual(['Knight & <Co>', 'Knight & <Co> \u2014 Head']);
    expect(several[1]!.cards[0]!.modelRecordId).toBe(3);
  });

  it('titles root cards after their export group, else their model, else the bone name', () => {
    const knight = model(1, 'Knight', 1.5);
    const sword = bone('root_sword');
    const qm3dRoot = bone('Root');
    const loose = bone('02_root-long_sword');
    const unnamed = bone('Root');
    unnamed.name = 'root';
    const owners = new Map([[sword, knight], [qm3dRoot, knight]]);
    const groups = new Map<Bone, PanelExportGroup>([[sword, { displayName: 'Knight \u2014 Sword', modelRecord: knight }]]);
    const cards = groupsOf(layOutBonePanel([sword, qm3dRoot, loose, unnamed], new Map(), lookups({ owners, groups })))[0]!.cards;
    const byUuid = (b: Bone) => cards.find((c) => c.uuid === b.uuid)!;
    expect(byUuid(sword)).toMatchObject({ title: 'Knight \u2014 Sword', modelTools: { modelId: 1, size: 1.5 }, isRoot: true });
    expect(byUuid(qm3dRoot)).toMatchObject({ title: 'Knight', modelTools: { modelId: 1, size: 1.5 } });
    expect(byUuid(loose)).toMatchObject({ title: 'Long Sword', modelTools: null, modelRecordId: null });
    expect(byUuid(unnamed)).toMatchObject({ title: 'Object', modelTools: null });
  });

  it('takes the size from the root object when the model has none', () => {
    const root = bone('Root');
    const owner = model(2, 'Fox', 0);
    owner.object!.scale.setScalar(0.25);
    const noScale = model(4, 'Box', 0);
    noScale.object!.scale.setScalar(0);
    const other = bone('Root_B');
    const owners = new Map([[root, owner], [other, noScale]]);
    const cards = groupsOf(layOutBonePanel([root, other], new Map(), lookups({ owners })))[0]!.cards;
    expect(cards.map((c) => c.modelTools?.size)).toEqual([0.25, 1]);
  });
});
