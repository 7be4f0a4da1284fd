import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  Bone,
  Color,
  DoubleSide,
  FrontSide,
  Group,
  Matrix4,
  RepeatWrapping,
  SRGBColorSpace,
  Texture,
  Vector3,
  type Mesh,
  type MeshStandardMaterial,
} from 'three';
import { readFixtureText } from '../../tests/support/model-loaders';
import { buildQM3DModel, matrixFromArray, type NativeRigEnvironment } from './native-rig';
import type { NativeRig } from './native-rig-types';
import { clearSceneNativeRigs, sceneNativeRigs } from './native-rig-registry';
import { QM3D_FORMAT_ERROR } from './qm3d-document';
import { MAX_MODEL_DEPTH } from './object-walk';

const identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
const translation = (x: number, y: number, z: number) => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1];
const triangle = [0, 0, 0, 1, 0, 0, 0, 1, 0];

function environment(overrides: Partial<NativeRigEnvironment> = {}): NativeRigEnvironment & { lines: string[] } {
  const lines: string[] = [];
  return { prettifyFileName: (name) => `Pretty ${name}`, createTexture: () => new Texture(), log: (line) => lines.push(line), lines, ...overrides };
}

function build(fields: Record<string, unknown>, env = environment()): NativeRig {
  const root = buildQM3DModel({ format: 'Quillmoor3DNativeRig', version: 2, ...fields }, 'robot_walk.qm3d', env);
  return root.userData['quillmoorCustomRig'] as NativeRig;
}

const materialsOf = (mesh: Mesh) => mesh.material as MeshStandardMaterial[];

/** A triangle weighted to one bone that is turned and stands `distance` out along x. */
function farBone(distance: number): Record<string, unknown> {
  const [c, s] = [Math.cos(0.3), Math.sin(0.3)];
  return {
    vertices: triangle,
    indices: [0, 1, 2],
    bones: [{ rest_matrix: [c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, distance, 0, 0, 1] }],
    weight_starts: [0, 1, 2, 3],
    weight_bones: [0, 0, 0],
    weight_values: [1, 1, 1],
  };
}

/** `length` bones, each the parent of the next. */
const boneChain = (length: number) => Array.from({ length }, (_, k) => ({ parent: k - 1, rest_matrix: translation(0, 0, k) }));

beforeEach(clearSceneNativeRigs);

describe('the figure fixture', () => {
  const document = () => JSON.parse(readFixtureText('figure.qm3d'));

  it('builds the object tree with its markers', () => {
    const doc = document();
    const env = environment({ maxAnisotropy: 16 });
    const root = buildQM3DModel(doc, 'figure.qm3d', env);
    const rig = root.userData['quillmoorCustomRig'] as NativeRig;

    expect(root.name).toBe('Fixture Figure');
    expect(root.rotation.x).toBeCloseTo(-Math.PI / 2, 12);
    expect(root.userData['quillmoorCustomRigRoot']).toBe(true);
    expect(root.userData['quillmoor3d']).toBe(doc.quillmoor3d);
    expect(sceneNativeRigs).toEqual([rig]);
    expect(rig.preserveVolume).toBe(true);
    // Top-level bones in linking order, then the base mesh.
    expect(root.children.map((c) => c.name)).toEqual(['Root', 'NEUTRAL-bone', 'FigureBody']);
    expect(rig.bones.map((b) => b.name)).toEqual(doc.bones.map((b: { name: string }) => b.name));
    // Head (index 2) hangs under Spine_01 (index 3), which the file lists after it.
    expect(rig.bones[2]!.parent).toBe(rig.bones[3]);

    expect(rig.mesh.name).toBe('FigureBody');
    expect(rig.mesh.userData['quillmoorCustomRigMesh']).toBe(true);
    const baseMaterial = rig.mesh.material as MeshStandardMaterial;
    expect(baseMaterial.visible).toBe(false);
    expect(baseMaterial.side).toBe(FrontSide);
    expect(baseMaterial.color.getHex()).toBe(0xb8b8b8);

    const preview = rig.previewMesh!;
    expect(preview.parent).toBe(rig.mesh);
    expect(preview.name).toBe('FigureBody_TexturedPreview');
    expect(preview.userData['quillmoorPreviewOnly']).toBe(true);
    expect(preview.frustumCulled).toBe(false);
    expect(preview.geometry.getAttribute('uv').count).toBe(doc.preview_source_vertices.length);
    expect(env.lines).toEqual(['QM3D texture package: 1 embedded texture(s), 2 material(s).']);

    const [plain, textured] = materialsOf(preview);
    expect(plain!.map).toBeNull();
    expect(plain!.color.toArray()).toEqual(new Color().setRGB(0.45, 0.5, 0.62).toArray());
    expect([plain!.roughness, plain!.metalness, plain!.side, plain!.transparent]).toEqual([0.7, 0, DoubleSide, false]);
    const map = textured!.map!;
    expect([map.colorSpace, map.flipY, map.wrapS, map.wrapT, map.anisotropy]).toEqual([SRGBColorSpace, true, RepeatWrapping, RepeatWrapping, 8]);
    // Torso (material 0), head (1), then arms and legs (0) as three runs.
    expect(preview.geometry.groups.map((g) => [g.start, g.count, g.materialIndex])).toEqual([
      [0, 36, 0],
      [36, 36, 1],
      [72, 144, 0],
    ]);
  });

  it('poses bones at their global rest matrices and leaves the mesh as read', () => {
    const doc = document();
    const rig = build(doc);
    rig.bones.forEach((bone, k) => {
      const inRoot = new Matrix4().copy(rig.root.matrixWorld).invert().multiply(bone.matrixWorld);
      inRoot.elements.forEach((value, i) => expect(value).toBeCloseTo(doc.bones[k].rest_matrix[i], 6));
    });
    const positions = rig.mesh.geometry.getAttribute('position').array;
    Array.from(positions).forEach((value, i) => expect(value).toBeCloseTo(doc.vertices[i], 5));
    const preview = rig.previewMesh!.geometry.getAttribute('position').array;
    Array.from(preview).forEach((value, i) => expect(value).toBeCloseTo(doc.preview_vertices[i], 5));
    expect(rig.mesh.geometry.boundingBox).not.toBeNull();
    expect(rig.mesh.geometry.getAttribute('normal').count).toBe(positions.length / 3);
  });

  it('still builds when a texture cannot be made', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const rig = build(document(), environment({ createTexture: () => { throw new Error('no image decoding'); } }));
    const map = materialsOf(rig.previewMesh!)[1]!.map!;
    expect(map.image).toBeNull();
    expect(map.anisotropy).toBe(1);
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });
});

describe('buildQM3DModel', () => {
  it('names the root from the file name and the mesh from the root without names', () => {
    const rig = build({ bones: [{ rest_matrix: identity }] });
    expect(rig.root.name).toBe('Pretty robot_walk.qm3d');
    expect(rig.mesh.name).toBe('Pretty robot_walk.qm3d');
    expect(rig.bones[0]!.name).toBe('Bone');
    expect(rig.root.userData['quillmoor3d']).toBeUndefined();
    expect((rig.mesh.material as MeshStandardMaterial).visible).toBe(true);
    expect(rig.previewMesh).toBeNull();
    expect(rig.previewSourceVertices).toBeNull();
  });

  it('makes an empty mesh and no bones from only format and version', () => {
    const rig = build({});
    expect(rig.bones).toEqual([]);
    expect(rig.mesh.geometry.getAttribute('position').count).toBe(0);
    expect(rig.root.children).toEqual([rig.mesh]);
  });

  it.each([
    ['a wrong format', { format: 'quillmoor3dnativerig' }, QM3D_FORMAT_ERROR],
    ['version 4', { version: 4 }, QM3D_FORMAT_ERROR],
    ['a bone without rest matrix', { bones: [{ rest_matrix: identity }, { name: 'B' }] }, 'QM3D bone 1 has no rest_matrix list.'],
    ['a rest matrix whose scale overflows', { bones: [{ rest_matrix: [1e200, 0, 0, 0, 0, 1e-100, 0, 0, 0, 0, 1e-100, 0, 0, 0, 0, 1] }] }, /too extreme/],
    ['a turned bone at 1e308 that moves its vertices to infinity at rest', farBone(1e308), 'The QM3D rest pose puts vertices at positions that are no finite number.'],
    ['bones nested one level deeper than the page shows', { bones: boneChain(MAX_MODEL_DEPTH + 1) }, /nests 1001 levels deep/],
  ])('throws on %s and registers nothing', (_, fields, message) => {
    build({ vertices: triangle });
    expect(() => build(fields)).toThrow(message);
    expect(sceneNativeRigs).toHaveLength(1);
  });

  it('builds a chain of bones as deep as the page shows, and a far bone that keeps its vertices finite', () => {
    const rig = build({ bones: boneChain(MAX_MODEL_DEPTH) });
    expect(rig.bones[MAX_MODEL_DEPTH - 1]!.parent).toBe(rig.bones[MAX_MODEL_DEPTH - 2]);
    const far = build(farBone(1e30));
    expect(Array.from(far.mesh.geometry.getAttribute('position').array).every(Number.isFinite)).toBe(true);
  });

  it.each([
    [65535, Uint16Array],
    [65536, Uint32Array],
  ])('stores the index of %i vertices in %o', (vertexCount, kind) => {
    const vertices = new Array(vertexCount * 3).fill(0);
    const rig = build({ vertices, indices: [0, 1, vertexCount - 1] });
    expect(rig.mesh.geometry.index!.array).toBeInstanceOf(kind);
    expect(Array.from(rig.mesh.geometry.index!.array)).toEqual([0, 1, vertexCount - 1]);
  });

  it('hangs a bone whose parent is out of range under the root, with its rest matrix as local transform', () => {
    const rig = build({ bones: [{ rest_matrix: translation(1, 2, 3) }, { parent: 7, rest_matrix: translation(4, 5, 6) }, { parent: 0, rest_matrix: translation(1, 2, 4) }] });
    expect(rig.bones[1]!.parent).toBe(rig.root);
    expect(rig.bones[1]!.position.toArray()).toEqual([4, 5, 6]);
    expect(rig.bones[2]!.parent).toBe(rig.bones[0]);
    expect(rig.bones[2]!.position.toArray()).toEqual([0, 0, 1]);
  });

  it('links a parent loop as a forest', () => {
    const rig = build({ bones: [{ parent: 1, rest_matrix: identity }, { parent: 0, rest_matrix: identity }, { parent: 2, rest_matrix: identity }] });
    expect(rig.bones[0]!.parent).toBe(rig.bones[1]);
    expect(rig.bones[1]!.parent).toBe(rig.root);
    expect(rig.bones[2]!.parent).toBe(rig.root);
    expect(() => rig.root.updateMatrixWorld(true)).not.toThrow();
  });

  const preview = { preview_vertices: triangle.concat(triangle), preview_source_vertices: [0, 1, 2, 0, 1, 2], preview_uvs: new Array(12).fill(0.5) };

  it('draws the preview with one default material for two textures and no materials', () => {
    const env = environment();
    const rig = build({ vertices: triangle, ...preview, textures: [{ data_uri: 'data:a' }, { data_uri: 'data:b' }] }, env);
    expect(env.lines).toEqual(['QM3D texture package: 2 embedded texture(s), 0 material(s).']);
    const [material, ...others] = materialsOf(rig.previewMesh!);
    expect(others).toEqual([]);
    expect(material!.color.toArray().map((c) => +c.toFixed(6))).toEqual([0.72, 0.72, 0.72]);
    expect([material!.roughness, material!.metalness, material!.opacity, material!.transparent, material!.map]).toEqual([0.62, 0, 1, false, null]);
    expect(rig.previewMesh!.geometry.groups).toEqual([{ start: 0, count: 6, materialIndex: 0 }]);
  });

  it('draws a material untextured when its texture has no data_uri, and uses two materials by triangle', () => {
    const rig = build({
      vertices: triangle,
      ...preview,
      preview_material_indices: [0, 0, 0, 5, 5, 5],
      textures: [{}],
      materials: [{ texture: 0, base_color: [1, 0, 0, 0.5] }, { roughness: 1.5, metallic: -0.2 }],
    });
    const [first, second] = materialsOf(rig.previewMesh!);
    expect([first!.map, first!.transparent, first!.opacity]).toEqual([null, true, 0.5]);
    expect([second!.roughness, second!.metalness]).toEqual([1, 0]);
    expect(rig.previewMesh!.geometry.groups.map((g) => g.materialIndex)).toEqual([0, 1]);
  });

  it('builds no preview when a source vertex is missing, and no texture coordinates with one number too many', () => {
    const short = build({ vertices: triangle, ...preview, preview_source_vertices: [0, 1, 2, 0, 1] });
    expect(short.previewMesh).toBeNull();
    expect((short.mesh.material as MeshStandardMaterial).visible).toBe(true);
    const noUvs = build({ vertices: triangle, ...preview, preview_uvs: new Array(13).fill(0) });
    expect(noUvs.previewMesh!.geometry.getAttribute('uv')).toBeUndefined();
  });

  it('reads matrices column by column', () => {
    const matrix = matrixFromArray(['1', 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, '8', 9, 1]);
    expect(matrix.elements.slice(12)).toEqual([7, 8, 9, 1]);
    const bone = new Bone();
    bone.applyMatrix4(matrix);
    expect(bone.position.toArray()).toEqual([7, 8, 9]);
  });

  it('turns the file point (x, y, z) to (x, z, -y) in the root\'s parent space', () => {
    const rig = build({ vertices: [1, 2, 3] });
    const group = new Group();
    group.add(rig.root);
    group.updateMatrixWorld(true);
    const [x, y, z] = rig.mesh.geometry.getAttribute('position').array;
    const world = rig.mesh.localToWorld(new Vector3(x, y, z));
    expect(world.toArray().map((v) => +v.toFixed(6))).toEqual([1, 3, -2]);
  });
});
