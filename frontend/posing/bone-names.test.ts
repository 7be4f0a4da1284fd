import { describe, expect, it } from 'vitest';
import {
  boneCardTitle,
  boneFrontRear,
  boneKeywordRank,
  boneNameTokens,
  boneSide,
  classifyBoneGroup,
  compareBoneNames,
  compareBonesInGroup,
  friendlyBoneLabel,
  isHelperBone,
  leadingNameNumber,
  numberedSeriesLabel,
  type BoneGroupId,
} from './bone-names';
import { isRootBone } from '../scene/name-rules';

type Row = [name: string | undefined, tokens: string, root: boolean, helper: boolean, group: BoneGroupId | null, rank: number | null, label: string | null];

// The naming table: name, tokens joined by spaces, root, helper, group (null:
// a helper gets no card), rank in that group, label.
const NAMES: Row[] = [
  ['03_Root_Character', 'ROOT CHARACTER', true, false, 'roots', 999, 'Root Character'],
  ['Root.001', 'ROOT', true, false, 'roots', 999, 'Root'],
  ['Rootless', 'ROOTLESS', true, false, 'roots', 999, 'Rootless'],
  ['Armature', 'ARMATURE', false, true, null, null, null],
  ['Armature.001', 'ARMATURE', false, false, 'other', 999, 'Armature'],
  ['_ik_target', 'IK TARGET', false, true, null, null, null],
  ['NEUTRAL-bone', 'NEUTRAL', false, true, null, null, null],
  ['mixamorig:LeftArm', 'MIXAMORIG:LEFTARM', false, false, 'other', 999, 'Mixamorig:leftarm'],
  ['mixamorigLeftArm', 'MIXAMORIGLEFTARM', false, false, 'other', 999, 'Mixamorigleftarm'],
  ['Upper_Arm_L', 'UPPER ARM L', false, false, 'left-arm', 1, 'Left Arm'],
  ['Lower_Arm_L', 'LOWER ARM L', false, false, 'left-arm', 1, 'Left Arm'],
  ['Forearm_L', 'FOREARM L', false, false, 'left-arm', 2, 'Forearm L'],
  ['Hand.L.001', 'HAND L', false, false, 'left-arm', 5, 'Hand L'],
  ['Thumb_L_01', 'THUMB L 01', false, false, 'other', 999, 'Thumb L 01'],
  ['Left_Right_Hand', 'LEFT RIGHT HAND', false, false, 'left-arm', 5, 'Left Right Hand'],
  ['Hip', 'HIP', false, false, 'other', 999, 'Hip'],
  ['L_Hip', 'L HIP', false, false, 'left-leg', 0, 'L Hip'],
  ['L_Hips', 'L HIPS', false, false, 'body', 3, 'L Hips'],
  ['Right_Back_Foot', 'RIGHT BACK FOOT', false, false, 'right-leg', 5, 'Right Rear Foot'],
  ['Leg_Back_L_3', 'LEG BACK L 3', false, false, 'left-leg', 3, 'Left Rear Ankle'],
  ['Pelvis', 'PELVIS', false, false, 'body', 3, 'Hips'],
  ['Spine_Neck', 'SPINE NECK', false, false, 'head-face', 1, 'Spine'],
  ['Spine.002', 'SPINE', false, false, 'body', 1, 'Spine'],
  ['Spine_01', 'SPINE 01', false, false, 'body', 1, 'Spine Base'],
  ['Tail_3', 'TAIL 3', false, false, 'tail', 1, 'Tail Mid 2'],
  ['Tail_01', 'TAIL 01', false, false, 'tail', 999, 'Tail Base'],
  ['Tail_0', 'TAIL 0', false, false, 'tail', 999, 'Tail'],
  ['Tail_7', 'TAIL 7', false, false, 'tail', 999, 'Tail 7'],
  ['Tail_Wing', 'TAIL WING', false, false, 'tail', 999, 'Tail'],
  ['Wing_3', 'WING 3', false, false, 'wings', 2, 'Wing Tip'],
  ['Head_1', 'HEAD 1', false, false, 'head-face', 0, 'Head 1'],
  ['Backbone', 'BACK', false, false, 'other', 999, 'Back'],
  ['Bone', '', false, false, 'other', 999, 'Unnamed Bone'],
  [undefined, 'UNNAMED', false, false, 'other', 999, 'Unnamed'],
  // A space before Root is no number prefix: no root bone.
  [' Root', 'ROOT', false, false, 'other', 999, 'Root'],
  ['12 - Arm', 'ARM', false, false, 'other', 999, 'Arm'],
  ['12', '', false, false, 'other', 999, 'Unnamed Bone'],
  ['Character_Root', 'CHARACTER ROOT', false, false, 'other', 999, 'Character Root'],
];

describe('bone names', () => {
  it.each(NAMES)('%s', (name, tokens, root, helper, group, rank, label) => {
    expect(boneNameTokens(name).join(' ')).toBe(tokens);
    expect(isRootBone({ name })).toBe(root);
    expect(isHelperBone({ name })).toBe(helper);
    if (group === null) return;
    const groupOfName = classifyBoneGroup(name ?? '');
    expect(groupOfName).toBe(group);
    expect(boneKeywordRank(name ?? '', groupOfName)).toBe(rank);
    expect(friendlyBoneLabel(name)).toBe(label);
  });

  it('cuts suffixes in order: number group, then a trailing bone', () => {
    expect(
      ['Arm.001.002', 'Head_bone', 'HeadBone', 'jaw_bone', 'Arm_bone.001', 'Arm..Leg', '  spaced   out  '].map((n) =>
        boneNameTokens(n).join(' '),
      ),
    ).toEqual(['ARM 001', 'HEAD', 'HEAD', 'JAW', 'ARM', 'ARM LEG', 'SPACED OUT']);
  });

  it('tells root and helper bones only by their name', () => {
    expect(isRootBone(null)).toBe(false);
    expect(isRootBone({})).toBe(false);
    expect(['ROOT_Character', 'root', 'Roots', '7 root'].map((name) => isRootBone({ name }))).toEqual([true, true, true, true]);
    expect(['Neutral_Bone', 'neutral', '_x', 'Armature'].every((name) => isHelperBone({ name }))).toBe(true);
    expect(isHelperBone({})).toBe(false);
  });

  it('reads side and front/rear, Left winning over Right', () => {
    expect(boneSide(['R', 'L'])).toBe('Left');
    expect(boneSide(['RIGHT'])).toBe('Right');
    expect(boneSide(['LEFTY'])).toBe('');
    expect(boneFrontRear(['BACK', 'FRONT'])).toBe('Front');
    expect(boneFrontRear(['REAR'])).toBe('Rear');
    expect(boneFrontRear([])).toBe('');
  });

  it('labels numbered series with their prefix pieces', () => {
    expect(numberedSeriesLabel(boneNameTokens('Leg_Front_L_1'))).toBe('Left Front Upper Leg');
    expect(numberedSeriesLabel(boneNameTokens('Arm_R_3'))).toBe('Right Hand');
    expect(numberedSeriesLabel(boneNameTokens('Wing_L_2'))).toBe('Left Wing Mid');
    expect(numberedSeriesLabel(boneNameTokens('Neck_007'))).toBe('Neck 7');
    expect(numberedSeriesLabel(boneNameTokens('Tail_5'))).toBe('Tail Tip');
    expect(numberedSeriesLabel(boneNameTokens('Spine_0004'))).toBe('Spine 4');
    expect(numberedSeriesLabel(boneNameTokens('Tail_000123456789012345678901'))).toBe('Tail 123456789012345678901');
    expect(numberedSeriesLabel(boneNameTokens('Hand_L'))).toBeNull();
  });

  it('reads leading numbers after white space only', () => {
    expect(leadingNameNumber('007_Hip')).toBe(7);
    expect(leadingNameNumber('  12 Arm')).toBe(12);
    expect(leadingNameNumber('_01')).toBeNull();
    expect(leadingNameNumber('Arm2')).toBeNull();
  });
});

describe('bone order', () => {
  const sorted = (names: string[], compare = compareBoneNames) =>
    names.map((name, i) => ({ name, i })).sort(compare).map((bone) => `${bone.name}#${bone.i}`);

  it('puts leading numbers first, by value, then collates names numerically without case', () => {
    expect(sorted(['Arm', '10_Arm', '2_Head', 'arm', 'Finger10', 'Finger2', '9_Neck'])).toEqual([
      '2_Head#2',
      '9_Neck#6',
      '10_Arm#1',
      'Arm#0',
      'arm#3',
      'Finger2#5',
      'Finger10#4',
    ]);
    expect(compareBoneNames({ name: 'Arm' }, { name: 'arm' })).toBe(0);
    expect(compareBoneNames({ name: '3_b' }, { name: '3_a' })).toBeGreaterThan(0);
  });

  it('orders a group by keyword rank, then by name', () => {
    const names = ['Hand_L', 'Shoulder_L', 'Upper_Arm_L', 'Elbow_L', 'Forearm_L', 'Arm_L'];
    expect(sorted(names, (a, b) => compareBonesInGroup(a, b, 'left-arm')).map((n) => n.split('#')[0])).toEqual([
      'Shoulder_L',
      'Arm_L',
      'Upper_Arm_L',
      'Forearm_L',
      'Elbow_L',
      'Hand_L',
    ]);
  });
});

describe('card titles', () => {
  it('titles a card with the owning model only when several models are loaded', () => {
    expect(boneCardTitle('Spine_01', 'Knight', 1)).toBe('Spine Base');
    expect(boneCardTitle('Spine_01', 'Knight', 2)).toBe('Knight \u2014 Spine Base');
    expect(boneCardTitle('Spine_01', null, 3)).toBe('Spine Base');
  });
});
