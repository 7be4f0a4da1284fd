import { describe, expect, it } from 'vitest';
import { checkQM3DDocument, parseQM3DText, QM3D_FORMAT_ERROR, readQM3DRig, type QM3DDocument } from './qm3d-document';
import { hasQM3DPreview, previewDrawGroups, readQM3DMaterial, readQM3DMaterials } from './qm3d-preview';
import { readDataUri, readNumber, readText } from './qm3d-values';

const base = { format: 'Quillmoor3DNativeRig', version: 3 };
const doc = (fields: Record<string, unknown>): QM3DDocument => ({ ...base, ...fields }) as QM3DDocument;
const identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

describe('format check', () => {
  it.each([
    [3, true],
    [3.0, true],
    ['3', true],
    [' 2 ', true],
    [1, true],
    [4, false],
    [2.5, false],
    [0, false],
    [undefined, false],
    [null, false],
    [true, false],
    [[3], false],
    ['', false],
    ['three', false],
  ])('version %j accepted: %s', (version, accepted) => {
    const check = () => checkQM3DDocument({ format: 'Quillmoor3DNativeRig', version });
    if (accepted) expect(check).not.toThrow();
    else expect(check).toThrow(new Error(QM3D_FORMAT_ERROR));
  });

  it.each([null, undefined, 7, 'text', [], { version: 3 }, { format: 'quillmoor3dnativerig', version: 3 }, { format: 'Quillmoor3DNativeRig ', version: 3 }])(
    'refuses %j with the format message',
    (value) => expect(() => checkQM3DDocument(value)).toThrow(QM3D_FORMAT_ERROR),
  );

  it('lets JSON errors of the text pass through, a byte-order mark included', () => {
    expect(() => parseQM3DText('{')).toThrow(SyntaxError);
    expect(() => parseQM3DText('\uFEFF' + JSON.stringify(base))).toThrow(SyntaxError);
    expect(parseQM3DText(JSON.stringify(base)).version).toBe(3);
  });
});

describe('reading', () => {
  it('gives an empty model for a document with only format and version', () => {
    const data = readQM3DRig(doc({}));
    expect(data).toMatchObject({ name: null, meshName: null, metadata: null, bones: [], vertexCount: 0, preview: null, preserveVolume: false });
    expect(data.indices).toHaveLength(0);
    expect(data.materialEntryCount).toBe(0);
  });

  it('reads numbers written as text everywhere a number is expected', () => {
    const data = readQM3DRig(
      doc({
        bones: [{ name: 'A', rest_matrix: identity.map(String) }, { name: 'B', parent: '0', rest_matrix: identity }],
        vertices: ['1', '2', '3', 4, 5, 6, 7, 8, 9],
        indices: ['0', '1', '2'],
        weight_starts: ['0', '1', 2, 2],
        weight_bones: ['1', 0],
        weight_values: ['0.5', 1],
      }),
    );
    expect(data.bones.map((b) => b.parent)).toEqual([-1, 0]);
    expect(data.bones[0]!.restMatrix).toEqual(identity);
    expect(Array.from(data.positions)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9]);
    expect(Array.from(data.indices)).toEqual([0, 1, 2]);
    expect(Array.from(data.starts)).toEqual([0, 1, 2, 2]);
    expect(Array.from(data.weightBones)).toEqual([1, 0]);
    expect(Array.from(data.weightValues)).toEqual([0.5, 1]);
  });

  it('converts integer lists to their width and coordinates that are no number to 0', () => {
    const data = readQM3DRig(
      doc({
        vertices: [1.5, 'abc', null, 1e39, -1e400, { valueOf: 1 }, 7, [8], true],
        weight_starts: [-1, 2.9, 'x'],
        weight_bones: [-1, 65536, 70000.7, 'x'],
        weight_values: ['NaN', 'Infinity', -2, 0.25],
      }),
    );
    expect(Array.from(data.positions)).toEqual([1.5, 0, 0, 0, 0, 0, 7, 0, 0]);
    expect(Array.from(data.starts)).toEqual([4294967295, 2, 0]);
    expect(Array.from(data.weightBones)).toEqual([65535, 0, 4464, 0]);
    expect(Array.from(data.weightValues)).toEqual([0, 0, -2, 0.25]);
  });

  it('takes names as text with their defaults', () => {
    const data = readQM3DRig(doc({ name: '', mesh_name: 12, bones: [{ rest_matrix: identity }, { name: '', rest_matrix: identity }, { name: 0, rest_matrix: identity }] }));
    expect(data.name).toBeNull();
    expect(data.meshName).toBe('12');
    expect(data.bones.map((b) => b.name)).toEqual(['Bone', 'Bone', '0']);
    expect([readText(null), readText([]), readText(true)]).toEqual([null, null, 'true']);
  });

  it.each([
    [undefined, false],
    [false, false],
    [0, false],
    [null, false],
    ['', false],
    [true, true],
    ['no', true],
    [[], true],
    [2, true],
  ])('preserve_volume %j reads as %s', (value, expected) => {
    expect(readQM3DRig(doc({ preserve_volume: value })).preserveVolume).toBe(expected);
  });

  it('keeps the metadata object itself, and only a JSON object', () => {
    const metadata = { smartPoses: [{ name: 'Wave' }] };
    expect(readQM3DRig(doc({ quillmoor3d: metadata })).metadata).toBe(metadata);
    expect(readQM3DRig(doc({ quillmoor3d: [1] })).metadata).toBeNull();
    expect(readQM3DRig(doc({ quillmoor3d: 'x' })).metadata).toBeNull();
  });

  it('reads V as whole vertices and keeps only whole triangles of existing vertices', () => {
    const data = readQM3DRig(doc({ vertices: [0, 0, 0, 1, 0, 0, 0, 1, 0, 9], indices: [0, 1, 2, 2, 1, 3, -1, 0, 1, 0, 2, 1, 1.7, 0] }));
    expect(data.vertexCount).toBe(3);
    expect(data.positions).toHaveLength(9);
    expect(Array.from(data.indices)).toEqual([0, 1, 2, 0, 2, 1]);
  });

  it('treats lists of the wrong kind as missing, apart from the weight lists', () => {
    const data = readQM3DRig(doc({ bones: { 0: {} }, vertices: { length: 1e9 }, indices: 'abc', textures: 5, weight_starts: null, weight_bones: false, weight_values: 0 }));
    expect(data.bones).toEqual([]);
    expect(data.vertexCount).toBe(0);
    expect(data.starts).toHaveLength(0);
  });

  it.each([
    ['a bone that is not an object', { bones: [null] }, /bone 0 is not an object/],
    ['a bone that is a list', { bones: [{ rest_matrix: identity }, [identity]] }, /bone 1 is not an object/],
    ['a missing rest matrix', { bones: [{ name: 'A' }] }, /bone 0 has no rest_matrix/],
    ['a rest matrix that is not a list', { bones: [{ rest_matrix: '1,0,0' }] }, /bone 0 has no rest_matrix/],
    ['a short rest matrix', { bones: [{ rest_matrix: identity.slice(0, 15) }] }, /fewer than 16/],
    ['a rest matrix entry that is no number', { bones: [{ rest_matrix: [...identity.slice(0, 15), 'x'] }] }, /not a number/],
    ['a singular rest matrix', { bones: [{ rest_matrix: new Array(16).fill(0) }] }, /cannot be inverted/],
    ['weight_starts that is not a list', { weight_starts: { 0: 0 } }, /weight_starts is not a list/],
    ['weight_bones that is text', { weight_bones: '0,1' }, /weight_bones is not a list/],
    ['weight_values that is true', { weight_values: true }, /weight_values is not a list/],
    [
      'overlapping influence ranges',
      { vertices: [0, 0, 0, 1, 1, 1, 2, 2, 2], weight_starts: [0, 2, 0, 2], weight_bones: [0, 0], weight_values: [1, 1] },
      /overlapping influence ranges/,
    ],
  ])('fails on %s', (_, fields, message) => {
    expect(() => readQM3DRig(doc(fields))).toThrow(message);
  });

  it('keeps the lenient weight rules: decreasing starts without overlap, starts past the lists', () => {
    const data = readQM3DRig(
      doc({ vertices: new Array(12).fill(0), weight_starts: [0, 1, 1, 4294967295, 7], weight_bones: [0, 0], weight_values: [1, 1] }),
    );
    expect(data.starts).toHaveLength(5);
  });

  it('ignores numbers after the sixteenth of a rest matrix', () => {
    expect(readQM3DRig(doc({ bones: [{ rest_matrix: [...identity, 5, 6] }] })).bones[0]!.restMatrix).toEqual(identity);
  });

  it.each([
    ['-1', -1],
    ['missing', undefined],
    ['7 with five bones', 7],
    ['a fraction', 1.5],
    ['null', null],
    ['true', true],
    ['text without a number', 'x'],
  ])('a parent of %s makes a top-level bone', (_, parent) => {
    const bones = [0, 1, 2, 3, 4].map(() => ({ rest_matrix: identity }));
    (bones[2] as Record<string, unknown>)['parent'] = parent;
    expect(readQM3DRig(doc({ bones })).bones[2]!.parent).toBe(-1);
  });

  it('breaks parent loops at the last linked bone of the loop', () => {
    const parents = [2, 0, 1, 3, -1, 4];
    const bones = parents.map((parent) => ({ parent, rest_matrix: identity }));
    // 0 → 2 → 1 → 0 is a loop closed by bone 2; bone 3 names itself.
    expect(readQM3DRig(doc({ bones })).bones.map((b) => b.parent)).toEqual([2, 0, -1, -1, -1, 4]);
  });
});

describe('preview', () => {
  const nine = new Array(9).fill(0);

  it.each([
    [9, 3, true],
    [6, 2, false],
    [12, 3, false],
    [12, 4, false],
    [18, 6, true],
    [9, 2, false],
  ])('%i positions with %i sources: preview %s', (positions, sources, expected) => {
    expect(hasQM3DPreview(new Array(positions).fill(0), new Array(sources).fill(0))).toBe(expected);
  });

  it('uses texture coordinates only with exactly two per preview vertex', () => {
    const read = (uvs: number[]) => readQM3DRig(doc({ preview_vertices: nine, preview_source_vertices: [0, 0, 0], preview_uvs: uvs })).preview!.uvs;
    expect(read([0, 0, 1, 0, 1, 1])).toHaveLength(6);
    expect(read([0, 0, 1, 0, 1, 1, 0])).toBeNull();
    expect(read([0, 0, 1, 0, 1])).toBeNull();
  });

  it('reads the texture and material lists only with a preview, and only data URIs as images', () => {
    const textures = [{ data_uri: 'data:image/png;base64,AA' }, {}, { data_uri: 'http://127.0.0.1:9/t.png' }, { data_uri: ' DATA:,x' }];
    const fields = { textures, materials: [{ texture: 1 }, { texture: 0 }, { texture: 2 }] };
    expect(readQM3DRig(doc(fields)).preview).toBeNull();
    const preview = readQM3DRig(doc({ ...fields, preview_vertices: nine, preview_source_vertices: [0, 1, 2] })).preview!;
    expect(preview.textures).toEqual(['data:image/png;base64,AA', null, null, ' DATA:,x']);
    expect(preview.materials.map((m) => m.texture)).toEqual([-1, 0, -1]);
    expect(Array.from(preview.sourceVertices)).toEqual([0, 1, 2]);
  });

  it.each([
    [[0, 0, 0, 5, 5, 5], 6, 2, [[0, 3, 0], [3, 3, 1]]],
    [[0, 0, 0, 1, 1, 1, 0, 0, 0], 9, 2, [[0, 3, 0], [3, 3, 1], [6, 3, 0]]],
    [[1, 0, 0, 1, 0, 0], 6, 2, [[0, 6, 1]]],
    [[], 9, 3, [[0, 9, 0]]],
    [[7, 7, 7, -2, 0, 0, 5, 1, 1], 9, 3, [[0, 3, 2], [3, 3, 0], [6, 3, 2]]],
    [[0, 0, 0, 0, 0, 0, 0.5, 0, 0, 'x', 0, 0, null], 12, 1, [[0, 12, 0]]],
    [[2], 6, 1, [[0, 3, 0], [3, 3, 0]]],
  ])('material indices %j over %i vertices with %i materials', (indices, count, materials, expected) => {
    const groups = previewDrawGroups(indices, count, materials).map((g) => [g.start, g.count, g.materialIndex]);
    expect(groups).toEqual(expected);
  });
});

describe('materials', () => {
  it.each([
    ['no base_color', {}, [0.72, 0.72, 0.72], 1, false],
    ['[1, 0, 0]', { base_color: [1, 0, 0] }, [1, 0, 0], 1, false],
    ['[1, 0, 0, 0.9985]', { base_color: [1, 0, 0, 0.9985] }, [1, 0, 0], 0.9985, true],
    ['[1, 0, 0, 0.999]', { base_color: [1, 0, 0, 0.999] }, [1, 0, 0], 0.999, false],
    ['[1, 0, 0, 1.7]', { base_color: [1, 0, 0, 1.7] }, [1, 0, 0], 1, false],
    ['[null, 0.2, "0.4", -0.5]', { base_color: [null, 0.2, '0.4', -0.5] }, [0.72, 0.2, 0.4], 0, true],
    ['[2, 3]', { base_color: [2, 3] }, [2, 3, 0.72], 1, false],
    ['text', { base_color: 'red' }, [0.72, 0.72, 0.72], 1, false],
  ])('base_color %s', (_, entry, color, opacity, transparent) => {
    expect(readQM3DMaterial(entry, [])).toMatchObject({ color, opacity, transparent });
  });

  it('clamps roughness and metallic, defaulting values that are no number', () => {
    expect(readQM3DMaterial({ roughness: 1.5, metallic: -0.2 }, [])).toMatchObject({ roughness: 1, metalness: 0 });
    expect(readQM3DMaterial({ roughness: 'x', metallic: null }, [])).toMatchObject({ roughness: 0.62, metalness: 0 });
    expect(readQM3DMaterial(null, [])).toEqual({ color: [0.72, 0.72, 0.72], opacity: 1, transparent: false, roughness: 0.62, metalness: 0, texture: -1 });
  });

  it.each([
    [0, 0],
    ['1', -1],
    [-1, -1],
    [2, -1],
    [0.5, -1],
    [undefined, -1],
  ])('texture %j names slot %i of [image, no image]', (texture, expected) => {
    expect(readQM3DMaterial({ texture }, ['data:image/png;base64,AA', null]).texture).toBe(expected);
  });

  it('gives one default material for a missing or empty list', () => {
    expect(readQM3DMaterials([], [])).toHaveLength(1);
    expect(readQM3DMaterials(undefined, [])[0]).toMatchObject({ color: [0.72, 0.72, 0.72], roughness: 0.62, metalness: 0, opacity: 1 });
  });

  it.each([
    ['data:image/png;base64,AA', true],
    ['\u0000 Data:,x', true],
    ['http://127.0.0.1:9/t.png', false],
    ['//example.com/t.png', false],
    ['t.png', false],
    ['blob:quillmoor://localhost/1', false],
    ['', false],
    [5, false],
  ])('takes %j as a data URI: %s', (value, taken) => {
    expect(readDataUri(value)).toBe(taken ? value : null);
  });

  it('reads numbers from numbers and numeric text only', () => {
    expect([readNumber('0x10'), readNumber(' 1e3 '), readNumber('Infinity')]).toEqual([16, 1000, Infinity]);
    expect([readNumber(''), readNumber('  '), readNumber(null), readNumber(false), readNumber([1]), readNumber({})].every(Number.isNaN)).toBe(true);
  });
});
