// Name rules that the model scene's records use and the bone panel builds on:
// root bones, the leading number prefix of a name, and two text forms. Every
// rule is a pure function of the text.

/** Anything with a bone's name. */
export interface NamedBone {
  name?: string | null;
}

/** Optional white space, digits, then any run of "_", "-", "." and white space. */
const LEADING_NUMBER_PREFIX = /^\s*[0-9]+[_\-.\s]*/;

/** The name with its leading number prefix removed (03_Root gives Root). */
export function stripLeadingNumberPrefix(name: string): string {
  return name.replace(LEADING_NUMBER_PREFIX, '');
}

/** The bone's name, or the empty text. */
export function nameOfBone(bone: NamedBone | null | undefined): string {
  return bone?.name ?? '';
}

/** A root bone's name, without its leading number prefix, begins with "root" in any letter case. */
export function isRootBone(bone: NamedBone | null | undefined): boolean {
  return /^root/i.test(stripLeadingNumberPrefix(nameOfBone(bone)));
}

/** Lower-cases the whole text and upper-cases the first character of each space-separated piece. */
export function toTitleCase(text: string | null | undefined): string {
  return (text ?? '')
    .toLowerCase()
    .split(' ')
    .map((piece) => {
      if (piece === '') return piece;
      const first = String.fromCodePoint(piece.codePointAt(0)!);
      return first.toUpperCase() + piece.slice(first.length);
    })
    .join(' ');
}

/** Lower-cased, keeping only the ASCII letters a-z and digits 0-9. */
export function toLowerAlphanumeric(text: string | null | undefined): string {
  return (text ?? '').toLowerCase().replace(/[^a-z0-9]/g, '');
}
