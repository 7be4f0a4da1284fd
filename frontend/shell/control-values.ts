// Reading the values that the page's generated markup carries in its data
// attributes. Pure: no DOM.

export const boneControlNames = ['tx', 'ty', 'tz', 'rx', 'ry', 'rz', 'sx', 'sy', 'sz'] as const;
export type BoneControlName = (typeof boneControlNames)[number];

/** True only for the nine pose fields, so an attribute can never name any other property. */
export function isBoneControlName(name: string | null | undefined): name is BoneControlName {
  return (boneControlNames as readonly string[]).includes(name ?? '');
}

export function isRotationControl(name: BoneControlName): boolean {
  return name === 'rx' || name === 'ry' || name === 'rz';
}

/** The attribute's value as a number when that is a finite number other than 0, else null. */
export function readNonZeroNumber(text: string | null | undefined): number | null {
  if (text == null) return null;
  const value = Number(text);
  return Number.isFinite(value) && value !== 0 ? value : null;
}
