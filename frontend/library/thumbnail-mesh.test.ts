import { describe, expect, it } from 'vitest';
import { BufferAttribute, BufferGeometry, Mesh, MeshStandardMaterial, Texture } from 'three';
import {
  buildThumbnailMesh,
  centreThumbnailMesh,
  computeNormalsInSlices,
  makeThumbnailMaterial,
  thumbnailTextureOf,
  thumbnailTextureSources,
  usesThumbnailPreview,
} from './thumbnail-mesh';
import { thumbnailFrame } from './thumbnail-frame';

const triangle = (z = 0): number[] => [0, 0, z, 1, 0, z, 0, 1, z];
const materialsOf = (mesh: Mesh): MeshStandardMaterial[] =>
  (Array.isArray(mesh.material) ? mesh.material : [mesh.material]) as MeshStandardMaterial[];

describe('mesh choice', () => {
  it.each([
    [{ preview_vertices: triangle(), preview_source_vertices: [0, 1, 2] }, true],
    [{ preview_vertices: triangle().slice(0, 6), preview_source_vertices: [0, 1] }, false],
    [{ preview_vertices: [...triangle(), 0, 0, 0], preview_source_vertices: [0, 1, 2] }, false],
    // four source vertices, twelve positions: admitted, unlike the scene's preview test
    [{ preview_vertices: [...triangle(), 5, 5, 5], preview_source_vertices: [0, 1, 2, 3] }, true],
    [{ preview_vertices: 'x', preview_source_vertices: [0, 1, 2] }, false],
  ])('%j uses the preview: %s', (doc, preview) => {
    expect(usesThumbnailPreview(doc)).toBe(preview);
  });

  it('rejects a null document and treats other non-objects as empty', () => {
    expect(() => buildThumbnailMesh(null)).toThrow(TypeError);
    for (const doc of [5, 'text', [1, 2, 3]]) {
      const mesh = buildThumbnailMesh(doc);
      expect(mesh.geometry.getAttribute('position').count).toBe(0);
      expect(centreThumbnailMesh(mesh)).toEqual([0, 0, 0]);
    }
  });
});

describe('texture sources', () => {
  it('hands on data URIs only, so that no picture is fetched from elsewhere', () => {
    const textures = [{ data_uri: 'data:image/png;base64,AA' }, { data_uri: 'http://127.0.0.1:9/t.png' }, {}, { data_uri: 7 }];
    expect(thumbnailTextureSources({ textures })).toEqual(['data:image/png;base64,AA', undefined, undefined, undefined]);
  });
});

describe('base mesh', () => {
  it('draws consecutive triangles without indices, grey and two-sided', () => {
    const mesh = buildThumbnailMesh({ vertices: [...triangle(), ...triangle(1)], indices: [] });
    expect(mesh.geometry.index).toBeNull();
    expect(mesh.geometry.getAttribute('position').count).toBe(6);
    const [material] = materialsOf(mesh);
    expect(material.color.getHexString()).toBe('b8b8b8');
    expect([material.roughness, material.metalness, material.side, material.transparent]).toEqual([0.62, 0, 2, false]);
  });

  it.each([
    [[0, 1, 2, 65534], Uint16Array],
    [[0, 1, 65535], Uint32Array],
  ])('indices %j are stored with the right width', (indices, arrayType) => {
    const mesh = buildThumbnailMesh({ vertices: triangle(), indices });
    expect(mesh.geometry.index?.array).toBeInstanceOf(arrayType);
  });

  it('turns Z-up into Y-up and centres the box on the origin', () => {
    // a column 2 high along +Z, from z = 1 to 3
    const mesh = buildThumbnailMesh({ vertices: [0, 0, 1, 1, 0, 1, 0, 0, 3], format: 'Other' });
    const extent = centreThumbnailMesh(mesh);
    expect(extent.map((v) => +v.toFixed(6) + 0)).toEqual([1, 2, 0]);
    const box = mesh.geometry.clone().applyMatrix4(mesh.matrixWorld);
    box.computeBoundingBox();
    expect(box.boundingBox!.min.toArray().map((v) => +v.toFixed(6) + 0)).toEqual([-0.5, -1, 0]);
    expect(box.boundingBox!.max.toArray().map((v) => +v.toFixed(6) + 0)).toEqual([0.5, 1, 0]);
  });
});

describe('preview mesh', () => {
  const preview = (extra: Record<string, unknown>) => ({
    preview_vertices: [...triangle(), ...triangle(1), ...triangle(2)],
    preview_source_vertices: [0, 1, 2, 3, 4, 5, 6, 7, 8],
    vertices: [9, 9, 9],
    ...extra,
  });

  it('groups triangles by the value of their first vertex, clamped to the materials', () => {
    const mesh = buildThumbnailMesh(preview({ preview_material_indices: [0, 0, 0, 1, 0, 0, 7, 7, 7], materials: [{}, {}, {}] }));
    expect(mesh.geometry.groups).toEqual([
      { start: 0, count: 3, materialIndex: 0 },
      { start: 3, count: 3, materialIndex: 1 },
      { start: 6, count: 3, materialIndex: 2 },
    ]);
    expect(mesh.geometry.getAttribute('position').count).toBe(9);
  });

  it('uses one default material and one group when the file gives none', () => {
    const mesh = buildThumbnailMesh(preview({ materials: [] }));
    expect(mesh.geometry.groups).toEqual([{ start: 0, count: 9, materialIndex: 0 }]);
    const [material] = materialsOf(mesh);
    expect(material.color.toArray()).toEqual([0.72, 0.72, 0.72]);
    expect([material.opacity, material.transparent, material.roughness, material.metalness, material.map]).toEqual([1, false, 0.62, 0, null]);
  });

  it.each([
    [18, true],
    [17, false],
    [19, false],
  ])('texture coordinates with %i entries are used: %s', (count, used) => {
    const mesh = buildThumbnailMesh(preview({ preview_uvs: new Array(count).fill(0.5) }));
    expect(mesh.geometry.hasAttribute('uv')).toBe(used);
  });
});

describe('materials', () => {
  it.each([
    [{ base_color: [0.2, 0.4] }, [0.2, 0.4, 0.72], 1, false],
    [{ base_color: 'red' }, [0.72, 0.72, 0.72], 1, false],
    [{ base_color: [2, 0, 0, 0.999] }, [2, 0, 0], 0.999, false],
    [{ base_color: [1, 1, 1, 0.5] }, [1, 1, 1], 0.5, true],
    [{ base_color: [1, 1, 1, 1.5] }, [1, 1, 1], 1, false],
    [{ base_color: [1, 1, 1, -0.5] }, [1, 1, 1], 0, true],
    [null, [0.72, 0.72, 0.72], 1, false],
  ])('%j gives colour %j, opacity %s, transparent %s', (entry, color, opacity, transparent) => {
    const material = makeThumbnailMaterial(entry, null);
    expect(material.color.toArray()).toEqual(color);
    expect([material.opacity, material.transparent, material.side]).toEqual([opacity, transparent, 2]);
  });

  it('clamps roughness and metalness', () => {
    const material = makeThumbnailMaterial({ roughness: 2, metallic: -1 }, null);
    expect([material.roughness, material.metalness]).toEqual([1, 0]);
  });

  it('takes the loaded texture that the entry names, else none', () => {
    const loaded = new Texture();
    const slots = [loaded, null];
    expect(thumbnailTextureOf({ texture: 0 }, slots)).toBe(loaded);
    for (const entry of [{ texture: -1 }, {}, { texture: 1 }, { texture: 2 }, { texture: 0.5 }, 7]) {
      expect(thumbnailTextureOf(entry, slots)).toBeNull();
    }
    const mesh = buildThumbnailMesh(
      { preview_vertices: triangle(), preview_source_vertices: [0, 1, 2], materials: [{ texture: 0 }] },
      slots,
    );
    expect(materialsOf(mesh)[0].map).toBe(loaded);
  });
});

describe('frame', () => {
  it.each([
    [[10, 4, 2], 10, [16, 9, 21], 500],
    [[0.001, 0, 0.002], 0.01, [0.016, 0.009, 0.021], 0.5],
    [[0, 0, 0], 0.01, [0.016, 0.009, 0.021], 0.5],
  ] as const)('extent %j frames at g = %s', (extent, g, position, far) => {
    const frame = thumbnailFrame(extent);
    expect(frame.size).toBe(g);
    frame.position.forEach((value, i) => expect(value).toBeCloseTo(position[i], 12));
    expect(frame.far).toBeCloseTo(far, 12);
  });
});

describe('normals made in slices', () => {
  // Long enough to span several slices; shared vertices, a degenerate triangle and a partial last triangle.
  const random = (seed: number) => () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * 4 - 2;
  const next = random(7);
  const positions = Float32Array.from({ length: 3 * 40000 + 6 }, () => Math.fround(next()));
  const indices = Uint32Array.from({ length: 3 * 30000 + 1 }, (_, i) => (i % 97 === 0 ? 5 : Math.floor(((next() + 2) / 4) * 40000)));
  it.each([
    ['without an index', null],
    ['with an index', indices],
  ])('are the float32 values of computeVertexNormals %s', (_label, index) => {
    const make = () => {
      const geometry = new BufferGeometry();
      geometry.setAttribute('position', new BufferAttribute(positions.slice(), 3));
      if (index) geometry.setIndex(new BufferAttribute(index, 1));
      return geometry;
    };
    const reference = make();
    reference.computeVertexNormals();
    const sliced = make();
    let pauses = 0;
    const work = computeNormalsInSlices(sliced);
    while (!work.next().done) pauses++;
    expect(pauses).toBeGreaterThan(2);
    const bytes = (geometry: BufferGeometry) => Buffer.from((geometry.getAttribute('normal').array as Float32Array).buffer);
    expect(Buffer.compare(bytes(sliced), bytes(reference))).toBe(0);
  });
});
