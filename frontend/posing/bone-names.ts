// How bone names are read: helper bones, the bone panel's groups, the order
// inside a group, and friendly labels. Every rule is a pure function of the
// name. Root bones and the text forms that the model scene shares are in
// scene/name-rules.ts.
import {
  isRootBone,
  nameOfBone,
  stripLeadingNumberPrefix,
  toLowerAlphanumeric,
  toTitleCase,
  type NamedBone,
} from '../scene/name-rules';

export type BoneGroupId =
  | 'roots'
  | 'head-face'
  | 'body'
  | 'left-arm'
  | 'right-arm'
  | 'left-leg'
  | 'right-leg'
  | 'tail'
  | 'wings'
  | 'other';

export interface BoneGroup {
  id: BoneGroupId;
  title: string;
  openWhenBuilt: boolean;
}

/** The bone panel's groups in display order. */
export const BONE_GROUPS: readonly BoneGroup[] = [
  { id: 'roots', title: 'Move Models & Objects', openWhenBuilt: true },
  { id: 'head-face', title: 'Head', openWhenBuilt: false },
  { id: 'body', title: 'Body', openWhenBuilt: false },
  { id: 'left-arm', title: 'Left Arm', openWhenBuilt: false },
  { id: 'right-arm', title: 'Right Arm', openWhenBuilt: false },
  { id: 'left-leg', title: 'Left Leg', openWhenBuilt: false },
  { id: 'right-leg', title: 'Right Leg', openWhenBuilt: false },
  { id: 'tail', title: 'Tail', openWhenBuilt: false },
  { id: 'wings', title: 'Wings', openWhenBuilt: false },
  { id: 'other', title: 'Other', openWhenBuilt: false },
];

export type BoneSide = 'Left' | 'Right' | '';
export type BoneFrontRear = 'Front' | 'Rear' | '';

/** Rank of a bone that matches no entry of its group's table. */
const NO_KEYWORD_RANK = 999;

const UNNAMED_BONE = 'Unnamed Bone';

const HELPER_NAMES = new Set(['neutralbone', 'neutral', 'armature']);

/** Helper bones get no card and are never picked. */
export function isHelperBone(bone: NamedBone | null | undefined): boolean {
  const name = nameOfBone(bone);
  return name.startsWith('_') || HELPER_NAMES.has(toLowerAlphanumeric(name));
}

/** The upper-case token list of a name. */
export function boneNameTokens(name: string | null | undefined): string[] {
  let text = name ? name : UNNAMED_BONE;
  text = stripLeadingNumberPrefix(text);
  text = text.replace(/\.[0-9]+$/, '');
  text = text.replace(/_?bone$/i, '');
  return text
    .replace(/[_\-.]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .split(' ')
    .filter((piece) => piece !== '')
    .map((piece) => piece.toUpperCase());
}

export function boneSide(tokens: readonly string[]): BoneSide {
  if (tokens.includes('LEFT') || tokens.includes('L')) return 'Left';
  if (tokens.includes('RIGHT') || tokens.includes('R')) return 'Right';
  return '';
}

export function boneFrontRear(tokens: readonly string[]): BoneFrontRear {
  if (tokens.includes('FRONT')) return 'Front';
  if (tokens.includes('REAR') || tokens.includes('BACK')) return 'Rear';
  return '';
}

const ARM_WORDS = ['SHOULDER', 'ARM', 'FOREARM', 'HAND', 'FINGER', 'FINGERS', 'WRIST'];
const LEG_WORDS = ['HIP', 'THIGH', 'LEG', 'SHIN', 'CALF', 'KNEE', 'ANKLE', 'FOOT', 'TOE', 'TOES', 'PAW'];
const HEAD_WORDS = ['HEAD', 'NECK', 'JAW', 'MOUTH', 'NOSE', 'EYE', 'EYES', 'EAR', 'EARS', 'FACE'];
const BODY_WORDS = ['WAIST', 'PELVIS', 'HIPS', 'SPINE', 'CHEST', 'BODY', 'TORSO', 'ABDOMEN'];

function hasAny(tokens: readonly string[], words: readonly string[]): boolean {
  return tokens.some((token) => words.includes(token));
}

/** The group of a bone's name (empty text for an unnamed bone). */
export function classifyBoneGroup(name: string | null | undefined): BoneGroupId {
  if (isRootBone({ name: name ?? '' })) return 'roots';
  const tokens = boneNameTokens(name);
  const side = boneSide(tokens);
  if (tokens.includes('TAIL')) return 'tail';
  if (tokens.includes('WING')) return 'wings';
  if (side === 'Left' && hasAny(tokens, ARM_WORDS)) return 'left-arm';
  if (side === 'Right' && hasAny(tokens, ARM_WORDS)) return 'right-arm';
  if (side === 'Left' && hasAny(tokens, LEG_WORDS)) return 'left-leg';
  if (side === 'Right' && hasAny(tokens, LEG_WORDS)) return 'right-leg';
  if (hasAny(tokens, HEAD_WORDS)) return 'head-face';
  if (hasAny(tokens, BODY_WORDS)) return 'body';
  return 'other';
}

const ARM_RANKS = [['SHOULDER', 'CLAVICLE', 'COLLAR'], ['UPPER', 'ARM'], ['FOREARM', 'LOWER'], ['ELBOW'], ['WRIST'], ['HAND'], ['FINGER', 'FINGERS', 'THUMB']];
const LEG_RANKS = [['HIP'], ['THIGH', 'UPPER'], ['KNEE'], ['SHIN', 'CALF', 'LOWER', 'LEG'], ['ANKLE'], ['FOOT', 'PAW'], ['TOE', 'TOES']];

const KEYWORD_RANKS: Partial<Record<BoneGroupId, readonly (readonly string[])[]>> = {
  'head-face': [['HEAD'], ['NECK'], ['JAW'], ['MOUTH'], ['NOSE'], ['EYE', 'EYES'], ['EAR', 'EARS'], ['FACE']],
  body: [['CHEST', 'UPPER', 'TORSO'], ['SPINE'], ['WAIST'], ['PELVIS', 'HIPS', 'HIP'], ['BODY', 'ABDOMEN']],
  'left-arm': ARM_RANKS,
  'right-arm': ARM_RANKS,
  'left-leg': LEG_RANKS,
  'right-leg': LEG_RANKS,
  tail: [['BASE', '1'], ['MID', '2', '3', '4'], ['TIP', '5']],
  wings: [['SHOULDER', 'BASE', '1'], ['MID', '2'], ['TIP', '3']],
};

/** Position of the first entry of the group's table sharing a token with the name; 999 when none does. */
export function boneKeywordRank(name: string | null | undefined, groupId: BoneGroupId): number {
  const table = KEYWORD_RANKS[groupId];
  if (!table) return NO_KEYWORD_RANK;
  const tokens = boneNameTokens(name);
  const rank = table.findIndex((entry) => hasAny(tokens, entry));
  return rank < 0 ? NO_KEYWORD_RANK : rank;
}

/** The digits at the very start of the name, after optional white space, as a number. */
export function leadingNameNumber(name: string | null | undefined): number | null {
  const match = /^\s*([0-9]+)/.exec(name ?? '');
  return match ? Number(match[1]) : null;
}

let collator: Intl.Collator | null = null;

function nameCollator(): Intl.Collator {
  collator ??= new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
  return collator;
}

/** Leading numbers first and by value, then the whole names by locale collation (primary, numeric). */
export function compareBoneNames(a: NamedBone, b: NamedBone): number {
  const nameA = nameOfBone(a);
  const nameB = nameOfBone(b);
  const numberA = leadingNameNumber(nameA);
  const numberB = leadingNameNumber(nameB);
  if (numberA !== null && numberB !== null && numberA !== numberB) return numberA < numberB ? -1 : 1;
  if (numberA !== null && numberB === null) return -1;
  if (numberA === null && numberB !== null) return 1;
  return nameCollator().compare(nameA, nameB);
}

/** Keyword rank ascending, then by name. */
export function compareBonesInGroup(a: NamedBone, b: NamedBone, groupId: BoneGroupId): number {
  const rankDifference = boneKeywordRank(nameOfBone(a), groupId) - boneKeywordRank(nameOfBone(b), groupId);
  return rankDifference !== 0 ? rankDifference : compareBoneNames(a, b);
}

const EXACT_LABELS: ReadonlyMap<string, string> = new Map([
  ['HEAD', 'Head'],
  ['NECK', 'Neck'],
  ['SPINE', 'Spine'],
  ['UPPER_SPINE', 'Upper Spine'],
  ['LOWER_SPINE', 'Lower Spine'],
  ['SPINE_UPPER', 'Upper Spine'],
  ['SPINE_LOWER', 'Lower Spine'],
  ['CHEST', 'Chest'],
  ['BODY', 'Body'],
  ['HIPS', 'Hips'],
  ['PELVIS', 'Hips'],
  ['JAW', 'Jaw'],
  ['MOUTH', 'Mouth'],
  ['NOSE', 'Nose'],
  ['LEFT_EAR', 'Left Ear'],
  ['RIGHT_EAR', 'Right Ear'],
  ['LEFT_EYE', 'Left Eye'],
  ['RIGHT_EYE', 'Right Eye'],
  ['LEFT_FRONT_FOOT', 'Left Front Foot'],
  ['RIGHT_FRONT_FOOT', 'Right Front Foot'],
  ['LEFT_REAR_FOOT', 'Left Rear Foot'],
  ['RIGHT_REAR_FOOT', 'Right Rear Foot'],
  ['LEFT_BACK_FOOT', 'Left Rear Foot'],
  ['RIGHT_BACK_FOOT', 'Right Rear Foot'],
  ['LEFT_FRONT_PAW', 'Left Front Paw'],
  ['RIGHT_FRONT_PAW', 'Right Front Paw'],
  ['LEFT_REAR_PAW', 'Left Rear Paw'],
  ['RIGHT_REAR_PAW', 'Right Rear Paw'],
  ['LEFT_BACK_PAW', 'Left Rear Paw'],
  ['RIGHT_BACK_PAW', 'Right Rear Paw'],
]);

/** The exact-name label of a token list, or null. */
function exactBoneLabel(tokens: readonly string[]): string | null {
  return EXACT_LABELS.get(tokens.join('_')) ?? null;
}

/** The last token as a number when it is decimal digits only (07 gives 7), else null. */
function trailingTokenNumber(tokens: readonly string[]): number | null {
  const last = tokens[tokens.length - 1];
  return last !== undefined && /^[0-9]+$/.test(last) ? Number(last) : null;
}

interface SeriesRule {
  word: string;
  prefix: 'none' | 'side' | 'side-front-rear';
  /** Labels for n = 1, 2, 3, ...; other n give `${base} ${n}`. */
  numbered: readonly string[];
  base: string;
}

const SERIES: readonly SeriesRule[] = [
  { word: 'TAIL', prefix: 'none', base: 'Tail', numbered: ['Tail Base', 'Tail Mid 1', 'Tail Mid 2', 'Tail Mid 3', 'Tail Tip'] },
  { word: 'SPINE', prefix: 'none', base: 'Spine', numbered: ['Spine Base', 'Spine Mid', 'Spine Top'] },
  { word: 'NECK', prefix: 'none', base: 'Neck', numbered: ['Neck Base', 'Neck Mid', 'Neck Top'] },
  { word: 'LEG', prefix: 'side-front-rear', base: 'Leg', numbered: ['Upper Leg', 'Lower Leg', 'Ankle'] },
  { word: 'ARM', prefix: 'side', base: 'Arm', numbered: ['Upper Arm', 'Lower Arm', 'Hand'] },
  { word: 'WING', prefix: 'side', base: 'Wing', numbered: ['Wing Base', 'Wing Mid', 'Wing Tip'] },
];

/** The label of a numbered series (Tail_3 gives Tail Mid 2, Arm_R_3 Right Hand), or null. */
export function numberedSeriesLabel(tokens: readonly string[]): string | null {
  const parsed = trailingTokenNumber(tokens);
  const n = parsed === 0 ? null : parsed;
  const words = n === null ? tokens : tokens.slice(0, -1);
  const rule = SERIES.find((series) => words.includes(series.word));
  if (!rule) return null;
  // The number as written, without leading zeros (exact even past 2^53).
  const digits = n === null ? '' : tokens[tokens.length - 1]!.replace(/^0+/, '');
  const series = n === null ? rule.base : rule.numbered[n - 1] ?? `${rule.base} ${digits}`;
  const pieces: string[] = [];
  if (rule.prefix !== 'none') pieces.push(boneSide(words));
  if (rule.prefix === 'side-front-rear') pieces.push(boneFrontRear(words));
  pieces.push(series);
  return pieces.filter((piece) => piece !== '').join(' ');
}

/** The label under which a bone's name is shown. */
export function friendlyBoneLabel(name: string | null | undefined): string {
  const tokens = boneNameTokens(name);
  if (tokens.length === 0) return UNNAMED_BONE;
  return exactBoneLabel(tokens) ?? numberedSeriesLabel(tokens) ?? toTitleCase(tokens.join(' '));
}

/**
 * The title of the card of a bone that is not a root bone: its label, behind
 * the owning model's display name when two or more models are loaded.
 */
export function boneCardTitle(name: string | null | undefined, owningModelName: string | null, loadedModelCount: number): string {
  const label = friendlyBoneLabel(name);
  return loadedModelCount >= 2 && owningModelName !== null ? `${owningModelName} \u2014 ${label}` : label;
}
