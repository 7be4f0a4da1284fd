// A JSON text parsed a piece at a time, as work that pauses between pieces:
// the members of a top-level object are parsed one by one, and a long array
// among them a run of elements at a time, each piece by JSON.parse, and put
// together into the value that JSON.parse gives for the whole text. A text
// that is no object, or that the split finds malformed, is parsed whole, so
// that its error is JSON.parse's own.
import type { SlicedWork } from './work-slices';

/** Long arrays are split into runs of about this length. */
const JSON_PIECE_CHARS = 1 << 16;
/**
 * Texts up to this length are parsed whole: JSON.parse takes them in a few
 * ms, while the pieces cost this page's engine about twice its time.
 */
const JSON_WHOLE_CHARS = 1 << 19;

const SPACE = 0x20, TAB = 0x09, LINE_FEED = 0x0a, CARRIAGE_RETURN = 0x0d;
const QUOTE = 0x22, BACKSLASH = 0x5c, COMMA = 0x2c, COLON = 0x3a;
const OPEN_BRACKET = 0x5b, CLOSE_BRACKET = 0x5d, OPEN_BRACE = 0x7b, CLOSE_BRACE = 0x7d;

/** Thrown inside the split when the text is not what it expects; the text is then parsed whole. */
class Malformed extends Error {}

function skipSpace(text: string, i: number): number {
  for (;;) {
    const c = text.charCodeAt(i);
    if (c !== SPACE && c !== TAB && c !== LINE_FEED && c !== CARRIAGE_RETURN) return i;
    i++;
  }
}

/** The index just past the string whose opening quote is at `i`. */
function skipString(text: string, i: number): number {
  for (i++; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === BACKSLASH) i++;
    else if (c === QUOTE) return i + 1;
  }
  throw new Malformed();
}

/**
 * The index just past the value that starts at `i`, found by matching its
 * brackets and strings only; JSON.parse checks the rest when it parses it.
 */
function skipValue(text: string, i: number): number {
  let depth = 0;
  for (; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      i = skipString(text, i) - 1;
      if (depth === 0) return i + 1;
    } else if (c === OPEN_BRACKET || c === OPEN_BRACE) {
      depth++;
    } else if (c === CLOSE_BRACKET || c === CLOSE_BRACE) {
      if (depth === 0) return i;
      if (--depth === 0) return i + 1;
    } else if (depth === 0 && (c === COMMA || c === SPACE || c === TAB || c === LINE_FEED || c === CARRIAGE_RETURN)) {
      return i;
    }
  }
  if (depth === 0) return i;
  throw new Malformed();
}

/** A run of array elements, parsed, and the index of the comma or bracket that follows it. */
type Run = [unknown[], number];

const parseRun = (text: string, start: number, end: number): unknown[] => JSON.parse(`[${text.slice(start, end)}]`) as unknown[];

/**
 * The run from the element at `start` to the first comma past
 * `start + pieceChars`, or to `close` (the first closing bracket past
 * `start`) when that comes first, if it parses. A run that parses ends
 * between two elements of the array, as its brackets and strings are
 * balanced; otherwise undefined.
 */
function quickRun(text: string, start: number, close: number, pieceChars: number): Run | undefined {
  const comma = text.indexOf(',', start + pieceChars);
  const end = comma >= 0 && comma < close ? comma : close;
  try {
    return [parseRun(text, start, end), end];
  } catch {
    return undefined;
  }
}

/** The run from the element at `start` of about `pieceChars`, found element by element. */
function scannedRun(text: string, start: number, pieceChars: number): Run {
  let i = start;
  let end: number;
  let next: number;
  do {
    end = skipValue(text, i);
    if (end === i) throw new Malformed();
    next = skipSpace(text, end);
    i = skipSpace(text, next + 1);
  } while (text.charCodeAt(next) === COMMA && end - start < pieceChars);
  const c = text.charCodeAt(next);
  if (c !== COMMA && c !== CLOSE_BRACKET) throw new Malformed();
  return [parseRun(text, start, end), next];
}

/**
 * The array whose opening bracket is at `start`, parsed a run of elements of
 * about `pieceChars` at a time, pausing after each run; gives the array and
 * the index just past its closing bracket.
 */
function* parseLongArray(text: string, start: number, pieceChars: number): SlicedWork<[unknown[], number]> {
  const elements: unknown[] = [];
  let i = skipSpace(text, start + 1);
  if (text.charCodeAt(i) === CLOSE_BRACKET) return [elements, i + 1];
  let close = -1;
  for (;;) {
    const c = text.charCodeAt(i);
    if (c === COMMA || c === CLOSE_BRACKET || i >= text.length) throw new Malformed();
    if (close < i) close = text.indexOf(']', i);
    if (close < 0) throw new Malformed();
    const [run, next] = quickRun(text, i, close, pieceChars) ?? scannedRun(text, i, pieceChars);
    // An indexed loop: the page's engine copies this way quicker than by concat or a spread.
    for (let k = 0; k < run.length; k++) elements.push(run[k]);
    if (text.charCodeAt(next) === CLOSE_BRACKET) return [elements, next + 1];
    i = skipSpace(text, next + 1);
    yield;
  }
}

/** Sets a member as JSON.parse does: an own property even for "__proto__", a repeated name keeps its place and takes the last value. */
function setMember(object: Record<string, unknown>, name: string, value: unknown): void {
  if (name === '__proto__') Object.defineProperty(object, name, { value, writable: true, enumerable: true, configurable: true });
  else object[name] = value;
}

function* parseObjectInPieces(text: string, pieceChars: number): SlicedWork<unknown> {
  let i = skipSpace(text, 0);
  if (text.charCodeAt(i) !== OPEN_BRACE) throw new Malformed();
  const object: Record<string, unknown> = {};
  i = skipSpace(text, i + 1);
  if (text.charCodeAt(i) !== CLOSE_BRACE) {
    for (;;) {
      if (text.charCodeAt(i) !== QUOTE) throw new Malformed();
      const nameEnd = skipString(text, i);
      const name = JSON.parse(text.slice(i, nameEnd)) as string;
      i = skipSpace(text, nameEnd);
      if (text.charCodeAt(i) !== COLON) throw new Malformed();
      i = skipSpace(text, i + 1);
      let value: unknown;
      if (text.charCodeAt(i) === OPEN_BRACKET) {
        [value, i] = yield* parseLongArray(text, i, pieceChars);
      } else {
        const end = skipValue(text, i);
        if (end === i) throw new Malformed();
        value = JSON.parse(text.slice(i, end));
        i = end;
      }
      setMember(object, name, value);
      yield;
      i = skipSpace(text, i);
      const c = text.charCodeAt(i);
      if (c === CLOSE_BRACE) break;
      if (c !== COMMA) throw new Malformed();
      i = skipSpace(text, i + 1);
    }
  }
  if (skipSpace(text, i + 1) !== text.length) throw new Malformed();
  return object;
}

/**
 * The value of the JSON text `text`, the same as JSON.parse(text) gives, as
 * work that pauses between pieces of about `pieceChars` characters when the
 * text is longer than `wholeUpTo`; throws JSON.parse's error when the text
 * is no JSON.
 */
export function* parseJsonInPieces(text: string, pieceChars = JSON_PIECE_CHARS, wholeUpTo = JSON_WHOLE_CHARS): SlicedWork<unknown> {
  if (text.length <= Math.max(pieceChars, wholeUpTo)) return JSON.parse(text);
  try {
    return yield* parseObjectInPieces(text, pieceChars);
  } catch (error) {
    if (error instanceof Malformed || error instanceof SyntaxError) return JSON.parse(text);
    throw error;
  }
}
