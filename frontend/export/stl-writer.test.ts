import { describe, expect, it } from 'vitest';
import {
  BufferAttribute,
  BufferGeometry,
  InterleavedBuffer,
  InterleavedBufferAttribute,
  TorusKnotGeometry,
  Triangle,
  Vector3,
} from 'three';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { writeBinaryStl } from './stl-writer';

type Vec = [number, number, number];

function geometryOf(positions: ArrayLike<number>, index?: number[]): BufferGeometry {
  const geometry = new BufferGeometry();
  const array = positions instanceof Float64Array ? positions : new Float32Array(Array.from(positions));
  geometry.setAttribute('position', new BufferAttribute(array, 3));
  if (index) geometry.setIndex(index);
  return geometry;
}

/** `count` separate triangles (9 numbers each), all at distinct places. */
function triangles(count: number, shift = 0): BufferGeometry {
  const positions: number[] = [];
  for (let t = 0; t < count; t++) positions.push(t + shift, 0, 0, t + shift + 1, 0, 0, t + shift, 1, 0);
  return geometryOf(positions);
}

interface Record50 {
  normal: Vec;
  a: Vec;
  b: Vec;
  c: Vec;
  attributeBytes: number;
}

function triangleAt(bytes: Uint8Array, t: number): Record50 {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const base = 84 + 50 * t;
  const vec = (at: number): Vec => [
    view.getFloat32(base + at, true),
    view.getFloat32(base + at + 4, true),
    view.getFloat32(base + at + 8, true),
  ];
  return { normal: vec(0), a: vec(12), b: vec(24), c: vec(36), attributeBytes: view.getUint16(base + 48, true) };
}

function countOf(bytes: Uint8Array): number {
  return new DataView(bytes.buffer, bytes.byteOffset).getUint32(80, true);
}

function headerText(bytes: Uint8Array): string {
  return String.fromCharCode(...bytes.subarray(0, 80));
}

describe('writeBinaryStl header', () => {
  it.each([
    { name: 'Quillmoor3D_Fox_Fox', text: 'Quillmoor3D Quillmoor3D_Fox_Fox' },
    { name: '', text: 'Quillmoor3D ' },
    { name: 'x'.repeat(68), text: 'Quillmoor3D ' + 'x'.repeat(68) },
    { name: 'A'.repeat(100), text: 'Quillmoor3D ' + 'A'.repeat(68) },
  ])('writes "$text" and zero bytes after it for the name of length $name.length', ({ name, text }) => {
    const bytes = writeBinaryStl([], name);
    expect(headerText(bytes)).toBe(text + '\0'.repeat(80 - text.length));
  });

  it('gives the name Quillmoor3D_Fox_Fox 31 text bytes and 49 zero bytes', () => {
    const header = writeBinaryStl([], 'Quillmoor3D_Fox_Fox').subarray(0, 80);
    expect(header.subarray(0, 31).every((b) => b !== 0)).toBe(true);
    expect(header.subarray(31).every((b) => b === 0)).toBe(true);
  });

  it('keeps only the low 8 bits of each UTF-16 code unit', () => {
    const header = writeBinaryStl([], '\u0141\u00e9\u2014\u{1F98A}').subarray(12, 18);
    // U+1F98A is the surrogate pair D83E DD8A.
    expect(Array.from(header)).toEqual([0x41, 0xe9, 0x14, 0x3e, 0x8a, 0]);
  });
});

describe('writeBinaryStl size and triangle count', () => {
  const noPosition = new BufferGeometry();
  noPosition.setIndex([0, 1, 2]);
  it.each([
    { label: 'no geometries', input: () => [], n: 0 },
    { label: 'a geometry without position', input: () => [noPosition], n: 0 },
    { label: 'two vertices', input: () => [geometryOf([0, 0, 0, 1, 0, 0])], n: 0 },
    { label: 'an empty index', input: () => [geometryOf([0, 0, 0, 1, 0, 0, 0, 1, 0], [])], n: 0 },
    { label: '7 vertices without index', input: () => [geometryOf(new Array(21).fill(1))], n: 2 },
    { label: 'an index of 7 entries', input: () => [geometryOf(new Array(9).fill(1), [0, 1, 2, 2, 1, 0, 1])], n: 2 },
    { label: '3 and 5 triangles', input: () => [triangles(3), noPosition, triangles(5)], n: 8 },
  ])('$label gives $n triangles in 84 + 50 n bytes', ({ input, n }) => {
    const bytes = writeBinaryStl(input(), 'x');
    expect(bytes.byteLength).toBe(84 + 50 * n);
    expect(bytes.byteOffset).toBe(0);
    expect(bytes.buffer.byteLength).toBe(84 + 50 * n);
    expect(countOf(bytes)).toBe(n);
  });

  it('stores n = 2 at offset 80 as 02 00 00 00', () => {
    expect(Array.from(writeBinaryStl([triangles(2)], 'x').subarray(80, 84))).toEqual([2, 0, 0, 0]);
  });

  it('writes the geometries in list order and every attribute byte count as 0', () => {
    const bytes = writeBinaryStl([triangles(3), triangles(5, 100)], 'x');
    const firstX = Array.from({ length: 8 }, (_, t) => triangleAt(bytes, t).a[0]);
    expect(firstX).toEqual([0, 1, 2, 100, 101, 102, 103, 104]);
    for (let t = 0; t < 8; t++) expect(triangleAt(bytes, t).attributeBytes).toBe(0);
  });
});

describe('writeBinaryStl triangles', () => {
  const o: Vec = [0, 0, 0];
  const x: Vec = [1, 0, 0];
  const y: Vec = [0, 1, 0];
  it.each<{ label: string; a: Vec; b: Vec; c: Vec; normal: Vec; written?: Vec[] }>([
    { label: 'counter-clockwise in XY', a: o, b: x, c: y, normal: [0, 0, 1] },
    { label: 'clockwise in XY', a: o, b: y, c: x, normal: [0, 0, -1] },
    { label: 'large, in YZ', a: [0, 0, 0], b: [0, 40, 0], c: [0, 0, 30], normal: [1, 0, 0] },
    { label: 'two equal vertices', a: x, b: x, c: y, normal: [0, 0, 0] },
    { label: 'three vertices on one line', a: o, b: x, c: [2, 0, 0], normal: [0, 0, 0] },
    {
      label: 'a NaN coordinate (normal left unnormalised)',
      a: [0, 0, NaN],
      b: [2, 0, 0],
      c: [0, 2, 0],
      normal: [0, 0, 4],
      written: [[0, 0, 0], [2, 0, 0], [0, 2, 0]],
    },
    {
      label: 'an infinite coordinate',
      a: [Infinity, 0, 0],
      b: [0, -Infinity, 0],
      c: [0, 0, 1],
      normal: [0, 0, 0],
      written: [[0, 0, 0], [0, 0, 0], [0, 0, 1]],
    },
  ])('$label', ({ a, b, c, normal, written }) => {
    const record = triangleAt(writeBinaryStl([geometryOf([...a, ...b, ...c])], 'x'), 0);
    const [wa, wb, wc] = written ?? [a, b, c];
    expect(record.normal.map((v) => v + 0)).toEqual(normal);
    expect([record.a, record.b, record.c]).toEqual([wa, wb, wc]);
  });

  it('writes each value as the nearest 32-bit float', () => {
    const record = triangleAt(writeBinaryStl([geometryOf(new Float64Array([0.1, 0.2, 0.3, 1.1, 0.2, 0.3, 0.1, 1.2, 0.3]))], 'x'), 0);
    expect(record.a).toEqual([Math.fround(0.1), Math.fround(0.2), Math.fround(0.3)]);
  });

  it('holds a finite value beyond the 32-bit range at the largest 32-bit float', () => {
    const record = triangleAt(writeBinaryStl([geometryOf(new Float64Array([1e39, -1e39, 0, 0, 0, 0, 0, 1, 0]))], 'x'), 0);
    expect(record.a).toEqual([3.4028234663852886e38, -3.4028234663852886e38, 0]);
    expect(record.normal.every(Number.isFinite)).toBe(true);
  });

  it('takes A, B and C from consecutive index triples, unchanged in order', () => {
    const geometry = geometryOf([0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5], [0, 2, 1, 3, 0, 1]);
    const bytes = writeBinaryStl([geometry], 'x');
    expect(countOf(bytes)).toBe(2);
    expect(triangleAt(bytes, 0)).toMatchObject({ a: o, b: y, c: x, normal: [0, 0, -1] });
    expect(triangleAt(bytes, 1)).toMatchObject({ a: [5, 5, 5], b: o, c: x });
  });

  it('writes an index entry that names no vertex as a vertex at 0', () => {
    const record = triangleAt(writeBinaryStl([geometryOf([0, 0, 0, 1, 0, 0, 0, 1, 0], [0, 1, 9])], 'x'), 0);
    expect(record.c).toEqual([0, 0, 0]);
    expect(record.normal.every(Number.isFinite)).toBe(true);
  });

  it('writes the same triangles for an indexed geometry and its non-indexed copy', () => {
    const indexed = new TorusKnotGeometry(1, 0.3, 32, 8);
    const a = writeBinaryStl([indexed], 'x');
    const b = writeBinaryStl([indexed.toNonIndexed()], 'x');
    expect(countOf(a)).toBe(indexed.index!.count / 3);
    expect(Buffer.from(a).equals(Buffer.from(b))).toBe(true);
  });

  it('reads interleaved, normalised and integer positions through their accessors', () => {
    const plain = geometryOf([0, 0, 0, 0.5, 0, 0, 0, -0.5, 0]);
    const interleaved = new BufferGeometry();
    const data = new InterleavedBuffer(new Float32Array([0, 0, 0, 9, 0.5, 0, 0, 9, 0, -0.5, 0, 9]), 4);
    interleaved.setAttribute('position', new InterleavedBufferAttribute(data, 3, 0));
    const normalised = new BufferGeometry();
    normalised.setAttribute('position', new BufferAttribute(new Int16Array([0, 0, 0, 16384, 0, 0, 0, -16384, 0]), 3, true));
    const integers = new BufferGeometry();
    integers.setAttribute('position', new BufferAttribute(new Int8Array([0, 0, 0, 1, 0, 0, 0, -1, 0]), 3));

    const expected = triangleAt(writeBinaryStl([plain], 'x'), 0);
    expect(triangleAt(writeBinaryStl([interleaved], 'x'), 0)).toEqual(expected);
    const fromNormalised = triangleAt(writeBinaryStl([normalised], 'x'), 0);
    expect(fromNormalised.b[0]).toBeCloseTo(0.5, 4);
    expect(fromNormalised.c[1]).toBeCloseTo(-0.5, 4);
    const fromIntegers = triangleAt(writeBinaryStl([integers], 'x'), 0);
    expect(fromIntegers).toMatchObject({ b: [1, 0, 0], c: [0, -1, 0] });
    expect(fromIntegers.normal.map((v) => v + 0)).toEqual([0, 0, -1]);
  });
});

describe('writeBinaryStl read back with three STLLoader', () => {
  it('gives the same vertices, and the normals that three computes for each face', () => {
    const first = new TorusKnotGeometry(1, 0.3, 40, 6);
    const second = triangles(4, 10);
    const bytes = writeBinaryStl([first, second], 'Quillmoor3D_Test_Knot');
    const loaded = new STLLoader().parse(bytes.buffer);

    const expected = [...first.toNonIndexed().getAttribute('position').array, ...second.getAttribute('position').array];
    const positions = loaded.getAttribute('position');
    expect(positions.count).toBe(expected.length / 3);
    expect(Array.from(positions.array)).toEqual(expected);

    const normals = loaded.getAttribute('normal');
    const [a, b, c, n] = [new Vector3(), new Vector3(), new Vector3(), new Vector3()];
    for (let t = 0; t < positions.count / 3; t++) {
      a.fromBufferAttribute(positions, 3 * t);
      b.fromBufferAttribute(positions, 3 * t + 1);
      c.fromBufferAttribute(positions, 3 * t + 2);
      Triangle.getNormal(a, b, c, n);
      expect(normals.getX(3 * t)).toBeCloseTo(n.x, 6);
      expect(normals.getY(3 * t)).toBeCloseTo(n.y, 6);
      expect(normals.getZ(3 * t)).toBeCloseTo(n.z, 6);
    }
  });
});
