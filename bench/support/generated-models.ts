// Models the benchmarks generate at run time (nothing large is committed): a
// skinned GLB tube and a QM3D figure of a chosen vertex count, each with a
// chain of named bones, as the files the page imports.

/** Bone names that land in the panel's groups like a real character's. */
function boneNames(count: number): string[] {
  const names = ['Root', 'Hips', 'Spine_01', 'Spine_02', 'Spine_03', 'Chest', 'Neck', 'Head', 'Jaw'];
  for (const side of ['L', 'R']) {
    names.push(`Shoulder_${side}`, `Upper_Arm_${side}`, `Forearm_${side}`, `Hand_${side}`);
    names.push(`Thigh_${side}`, `Knee_${side}`, `Foot_${side}`, `Toe_${side}`);
  }
  for (let k = 1; names.length < count; k++) {
    const side = k % 2 ? 'L' : 'R';
    names.push(`Finger_${side}_${Math.ceil(k / 2)}`);
  }
  return names.slice(0, count);
}

export interface TubeMesh {
  vertexCount: number;
  /** x, y, z per vertex; the tube runs along `axis` from 0 to `length`. */
  positions: Float32Array;
  indices: Uint32Array;
  /** Per vertex two bones and their weights. */
  bonePairs: Uint16Array;
  weightPairs: Float32Array;
  boneCount: number;
  /** Where bone k sits along the axis. */
  boneOffsets: number[];
}

/** A closed tube of about `vertexTarget` vertices, each bound to the two bones nearest along its axis. */
export function makeTube(vertexTarget: number, boneCount: number, axis: 'y' | 'z', length = 1.8, radius = 0.2): TubeMesh {
  const segments = 64;
  const rings = Math.max(2, Math.round(vertexTarget / segments));
  const vertexCount = rings * segments;
  const positions = new Float32Array(vertexCount * 3);
  const bonePairs = new Uint16Array(vertexCount * 2);
  const weightPairs = new Float32Array(vertexCount * 2);
  const boneOffsets = Array.from({ length: boneCount }, (_, k) => (k / (boneCount - 1)) * length);
  for (let r = 0; r < rings; r++) {
    const along = (r / (rings - 1)) * length;
    const place = (along / length) * (boneCount - 1);
    const lower = Math.min(boneCount - 2, Math.floor(place));
    const t = place - lower;
    const wobble = radius * (1 + 0.15 * Math.sin(r * 0.05));
    for (let s = 0; s < segments; s++) {
      const v = r * segments + s;
      const angle = (s / segments) * Math.PI * 2;
      const a = Math.cos(angle) * wobble;
      const b = Math.sin(angle) * wobble;
      if (axis === 'z') positions.set([a, b, along], v * 3);
      else positions.set([a, along, b], v * 3);
      bonePairs[v * 2] = lower;
      bonePairs[v * 2 + 1] = lower + 1;
      weightPairs[v * 2] = 1 - t;
      weightPairs[v * 2 + 1] = t;
    }
  }
  const indices = new Uint32Array((rings - 1) * segments * 6);
  let i = 0;
  for (let r = 0; r + 1 < rings; r++) {
    for (let s = 0; s < segments; s++) {
      const a = r * segments + s;
      const b = r * segments + ((s + 1) % segments);
      const c = a + segments;
      const d = b + segments;
      indices.set([a, b, d, a, d, c], i);
      i += 6;
    }
  }
  return { vertexCount, positions, indices, bonePairs, weightPairs, boneCount, boneOffsets };
}

/** A QM3D native rig (Z-up) of a tube with a bone chain and a textured-preview list, as file text. */
export function makeQM3DText(vertexTarget: number, boneCount: number): string {
  const tube = makeTube(vertexTarget, boneCount, 'z');
  const names = boneNames(boneCount);
  const bones = tube.boneOffsets.map((z, k) => ({
    name: names[k],
    parent: k - 1,
    rest_matrix: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, z, 1],
  }));
  const weightStarts: number[] = [];
  const weightBones: number[] = [];
  const weightValues: number[] = [];
  for (let v = 0; v < tube.vertexCount; v++) {
    weightStarts.push(weightBones.length);
    weightBones.push(tube.bonePairs[v * 2]!, tube.bonePairs[v * 2 + 1]!);
    weightValues.push(tube.weightPairs[v * 2]!, tube.weightPairs[v * 2 + 1]!);
  }
  weightStarts.push(weightBones.length);
  // The preview: every triangle with its own three vertices, following the base vertices.
  const previewSources = Array.from(tube.indices);
  const previewVertices: number[] = [];
  const previewUvs: number[] = [];
  for (const source of previewSources) {
    previewVertices.push(tube.positions[source * 3]!, tube.positions[source * 3 + 1]!, tube.positions[source * 3 + 2]!);
    previewUvs.push((source % 64) / 64, source / tube.vertexCount);
  }
  const round = (value: number) => Math.round(value * 1e5) / 1e5;
  return JSON.stringify({
    format: 'Quillmoor3DNativeRig',
    version: 3,
    name: 'Bench Figure',
    bones,
    vertices: Array.from(tube.positions, round),
    indices: Array.from(tube.indices),
    weight_starts: weightStarts,
    weight_bones: weightBones,
    weight_values: weightValues.map(round),
    preview_vertices: previewVertices.map(round),
    preview_uvs: previewUvs.map(round),
    preview_source_vertices: previewSources,
    preview_material_indices: previewSources.map(() => 0),
    materials: [{ base_color: [0.8, 0.7, 0.6, 1], roughness: 0.6, metallic: 0 }],
  });
}

function padTo4(bytes: Uint8Array, fill: number): Uint8Array {
  const padded = new Uint8Array(Math.ceil(bytes.length / 4) * 4).fill(fill);
  padded.set(bytes);
  return padded;
}

/** A binary glTF of one skinned tube (Y-up) with a bone chain rooted at "Root". */
export function makeSkinnedGlb(vertexTarget: number, boneCount: number, name: string): Uint8Array {
  const tube = makeTube(vertexTarget, boneCount, 'y');
  const names = boneNames(boneCount);
  const joints = new Uint16Array(tube.vertexCount * 4);
  const weights = new Float32Array(tube.vertexCount * 4);
  for (let v = 0; v < tube.vertexCount; v++) {
    joints[v * 4] = tube.bonePairs[v * 2]!;
    joints[v * 4 + 1] = tube.bonePairs[v * 2 + 1]!;
    weights[v * 4] = tube.weightPairs[v * 2]!;
    weights[v * 4 + 1] = tube.weightPairs[v * 2 + 1]!;
  }
  let minY = Infinity;
  let maxY = -Infinity;
  for (let v = 0; v < tube.vertexCount; v++) {
    minY = Math.min(minY, tube.positions[v * 3 + 1]!);
    maxY = Math.max(maxY, tube.positions[v * 3 + 1]!);
  }
  const extent = 0.2 * 1.15;
  return boneChainGlb({
    name,
    generator: 'Quillmoor3D slider benchmark',
    boneNames: names,
    boneY: tube.boneOffsets,
    positions: tube.positions,
    joints,
    weights,
    indices: tube.indices,
    min: [-extent, minY, -extent],
    max: [extent, maxY, extent],
  });
}

/** A skinned mesh on a chain of bones standing on the y axis, as the glTF files of the benchmarks hold it. */
export interface BoneChainMesh {
  /** The model's root node; its mesh node is "<name>_Body". */
  name: string;
  generator: string;
  boneNames: readonly string[];
  /** Where each bone stands on y; its inverse bind matrix undoes that. */
  boneY: readonly number[];
  positions: Float32Array;
  joints: Uint16Array;
  weights: Float32Array;
  indices: Uint32Array;
  /** The bounds of `positions`. */
  min: [number, number, number];
  max: [number, number, number];
}

/** A binary glTF of the mesh: root node, mesh node and bone chain, one skin, four influences per vertex. */
export function boneChainGlb(mesh: BoneChainMesh): Uint8Array {
  const boneCount = mesh.boneY.length;
  const inverseBinds = new Float32Array(boneCount * 16);
  mesh.boneY.forEach((y, k) => inverseBinds.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -y, 0, 1], k * 16));
  const { bin, views } = packBinary([mesh.positions, mesh.joints, mesh.weights, mesh.indices, inverseBinds]);
  const vertexCount = mesh.positions.length / 3;
  const boneNodes = mesh.boneY.map((y, k) => ({
    name: mesh.boneNames[k],
    translation: [0, k === 0 ? y : y - mesh.boneY[k - 1]!, 0],
    ...(k + 1 < boneCount ? { children: [3 + k] } : {}),
  }));
  const json = {
    asset: { version: '2.0', generator: mesh.generator },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ name: mesh.name, children: [1, 2] }, { name: `${mesh.name}_Body`, mesh: 0, skin: 0 }, ...boneNodes],
    meshes: [{ primitives: [{ attributes: { POSITION: 0, JOINTS_0: 1, WEIGHTS_0: 2 }, indices: 3 }] }],
    skins: [{ joints: mesh.boneY.map((_, k) => 2 + k), inverseBindMatrices: 4, skeleton: 2 }],
    buffers: [{ byteLength: bin.byteLength }],
    bufferViews: views,
    accessors: [
      { bufferView: 0, componentType: 5126, count: vertexCount, type: 'VEC3', min: mesh.min, max: mesh.max },
      { bufferView: 1, componentType: 5123, count: vertexCount, type: 'VEC4' },
      { bufferView: 2, componentType: 5126, count: vertexCount, type: 'VEC4' },
      { bufferView: 3, componentType: 5125, count: mesh.indices.length, type: 'SCALAR' },
      { bufferView: 4, componentType: 5126, count: boneCount, type: 'MAT4' },
    ],
  };
  return glbBytes(json, bin);
}

/** The arrays one after another, each at a 4-byte boundary, and a buffer view of each. */
export function packBinary(arrays: ArrayBufferView[]): {
  bin: Uint8Array;
  views: { buffer: number; byteOffset: number; byteLength: number }[];
} {
  const parts = arrays.map((array) => new Uint8Array(array.buffer, array.byteOffset, array.byteLength));
  const views: { buffer: number; byteOffset: number; byteLength: number }[] = [];
  let offset = 0;
  for (const part of parts) {
    views.push({ buffer: 0, byteOffset: offset, byteLength: part.byteLength });
    offset += Math.ceil(part.byteLength / 4) * 4;
  }
  const bin = new Uint8Array(offset);
  parts.forEach((part, i) => bin.set(part, views[i]!.byteOffset));
  return { bin, views };
}

/** A binary glTF file of the JSON and the binary chunk. */
export function glbBytes(json: object, bin: Uint8Array): Uint8Array {
  const jsonChunk = padTo4(new TextEncoder().encode(JSON.stringify(json)), 0x20);
  const total = 12 + 8 + jsonChunk.byteLength + 8 + bin.byteLength;
  const glb = new Uint8Array(total);
  const view = new DataView(glb.buffer);
  view.setUint32(0, 0x46546c67, true);
  view.setUint32(4, 2, true);
  view.setUint32(8, total, true);
  view.setUint32(12, jsonChunk.byteLength, true);
  view.setUint32(16, 0x4e4f534a, true);
  glb.set(jsonChunk, 20);
  const binHeader = 20 + jsonChunk.byteLength;
  view.setUint32(binHeader, bin.byteLength, true);
  view.setUint32(binHeader + 4, 0x004e4942, true);
  glb.set(bin, binHeader + 8);
  return glb;
}

/** Triangles of the tube that makeTube builds for `vertexTarget` (64 segments per ring). */
export function tubeTriangles(vertexTarget: number): number {
  const rings = Math.max(2, Math.round(vertexTarget / 64));
  return (rings - 1) * 64 * 2;
}
