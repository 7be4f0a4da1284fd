import { describe, expect, it } from 'vitest';
import { toLowerAlphanumeric, toTitleCase } from './name-rules';

describe('text forms', () => {
  it.each([
    ['LEFT FRONT', 'Left Front'],
    ['McLeod', 'Mcleod'],
    ['a  b ', 'A  B '],
    ['', ''],
    [undefined, ''],
    ['élan vital', 'Élan Vital'],
  ])('toTitleCase(%j) is %j', (text, expected) => expect(toTitleCase(text)).toBe(expected));

  it.each([
    ['Neutral_Bone', 'neutralbone'],
    ['Ärm', 'rm'],
    ['01-Root Character', '01rootcharacter'],
  ])('toLowerAlphanumeric(%j) is %j', (text, expected) => expect(toLowerAlphanumeric(text)).toBe(expected));
});
