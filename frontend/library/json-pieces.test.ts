import { describe, expect, it } from 'vitest';
import { parseJsonInPieces } from './json-pieces';
import { runToEnd } from './work-slices';

/** A value written out with its key order, prototypes and −0 visible, so that equal shapes mean the same value. */
function shape(value: unknown): unknown {
  if (Array.isArray(value)) return ['array', value.map(shape)];
  if (value !== null && typeof value === 'object') {
    return ['object', Object.getPrototypeOf(value) === Object.prototype, Reflect.ownKeys(value).map((key) => [key, shape((value as Record<string, unknown>)[key as string])])];
  }
  if (Object.is(value, -0)) return '-0';
  return value;
}

/** What a parse gives: the value's shape, or the error's kind and message. */
function outcome(parse: () => unknown): unknown {
  try {
    return shape(parse());
  } catch (error) {
    return ['throws', (error as Error).name, (error as Error).message];
  }
}

const piecewise = (text: string, pieceChars: number) => outcome(() => runToEnd(parseJsonInPieces(text, pieceChars, 0)));
const whole = (text: string) => outcome(() => JSON.parse(text));

const valid = [
  '{"vertices":[0,1.5,-2e3,-0,3],"indices":[0,1,2],"name":"Figure"}',
  ' \t\n{ "a" : [ 1 , 2 , 3 ] ,\r\n "b" : { "c" : [ [1,2] , [3] , [] ] } , "d" : [ ] } \n',
  '{"s":"a \\" ] } [ { , : \\\\","t":["]","[","\\"",",",{"u":"}"}],"v":true,"w":null,"x":false}',
  // JSON.parse keeps a repeated name in its first place with the last value, and makes "__proto__" an own member
  '{"a":[1],"b":2,"a":[3,4,5,6,7,8,9],"__proto__":[1,2,3],"2":"two","1":"one"}',
  '{"textures":[{"data_uri":"data:image/png;base64,AAAA"},{}],"materials":[{"base_color":[1,1,1,1]}]}',
  '{}',
  '[1,2,3,4,5,6,7,8,9,10]',
  '"a long string that is no object at all"',
  '{"nested":[[[[1,[2,[3]]]]]],"e":[1e400,-1e-400,123456789012345678901234567890]}',
];

const malformed = [
  '{"a":[1,2,]}',
  '{"a":[,1,2]}',
  '{"a":[1,,2]}',
  '{"a":[1 2 3]}',
  '{"a":[1,2,3],}',
  '{"a":[1,2,3]} x',
  '{"a":[1,2,3]}}',
  '{"a" [1,2,3]}',
  '{"a":[1,2,3] "b":1}',
  '{a:[1,2,3]}',
  '{"a":[1,2,3',
  '{"a":[1,2,3}',
  '{"a":[1,{"b":2]]}',
  '{"a":["x\u0001y",1,2,3,4]}',
  '{"a":[01,2,3,4,5,6]}',
  '{"a":[1,2,3,4,5,6,"unterminated]}',
  '{"a":[1,2,3,4,5,6]',
  '\uFEFF{"a":[1,2,3,4,5,6]}',
  '{"a":[1,2,3,4,5,6],"b":tru}',
  '{"a\\x":[1,2,3,4,5,6]}',
];

describe('parsing a JSON text in pieces', () => {
  it.each([1, 4, 16, 1 << 16])('gives what JSON.parse gives, valid or not, with pieces of %i characters', (pieceChars) => {
    for (const text of [...valid, ...malformed]) expect(piecewise(text, pieceChars), text).toEqual(whole(text));
  });

  it('pauses between the pieces of a long text', () => {
    const text = JSON.stringify({ vertices: Array.from({ length: 1000 }, (_, i) => i / 7), name: 'x' });
    let pauses = 0;
    const work = parseJsonInPieces(text, 256, 0);
    for (let step = work.next(); !step.done; step = work.next()) pauses++;
    expect(pauses).toBeGreaterThan(text.length / 256 - 2);
  });

  it('agrees with JSON.parse on every text one character away from a valid document', () => {
    const text = '{"v":[1,-2.5,3e2],"i":[[0,1],[2]],"s":"x,]\\"y","o":{"k":[true,null]},"e":[]}';
    const texts = [text];
    for (let i = 0; i < text.length; i++) {
      texts.push(text.slice(0, i) + text.slice(i + 1));
      for (const c of ['[', ']', '{', '}', ',', ':', '"', ' ', '1']) texts.push(text.slice(0, i) + c + text.slice(i));
    }
    for (const mutated of texts) expect(piecewise(mutated, 2), mutated).toEqual(whole(mutated));
  });
});
