// Builds a posable model from a QM3D document: a root Group turned from the
// file's Z-up space into the scene's Y-up space, Bone objects linked from
// their global rest matrices, a plain Mesh that the CPU skinning deforms, and
// an optional textured preview that follows it.
import {
  Bone,
  BufferAttribute,
  BufferGeometry,
  Color,
  DoubleSide,
  FrontSide,
  Group,
  LinearSRGBColorSpace,
  Matrix4,
  Mesh,
  MeshStandardMaterial,
  type Texture,
} from 'three';
import { checkQM3DDocument, readQM3DRig, type QM3DPreviewData, type QM3DRigData } from './qm3d-document';
import { readNumber } from './qm3d-values';
import { markNativeRig, sceneNativeRigs } from './native-rig-registry';
import { loadTextureFromDataUri, makePreviewTexture, type QM3DTextureFactory } from './native-rig-textures';
import { skinNativeRig } from './native-skinning';
import type { NativeRig } from './native-rig-types';
import { modelDepthError, parentChainDepth } from './object-walk';

/** What the builder needs from the page around it. */
export interface NativeRigEnvironment {
  /** The display-name rule for file names, for a document without a `name`. */
  prettifyFileName: (fileName: string) => string;
  /** Makes preview textures; the web view's TextureLoader when not given. */
  createTexture?: QM3DTextureFactory;
  /** The renderer's maximum anisotropy, when it reports one. */
  maxAnisotropy?: number;
  /** Console line writer for the texture package line; console.log when not given. */
  log?: (line: string) => void;
}

/** Rotation of the model root about X that turns the file's Z-up space into Y-up. */
const QM3D_ROOT_TURN_X = -Math.PI / 2;
const PREVIEW_NAME_SUFFIX = '_TexturedPreview';

/** A Matrix4 from 16 entries in column-major order, each read as a number. */
export function matrixFromArray(values: ArrayLike<unknown>): Matrix4 {
  return new Matrix4().fromArray(Array.from({ length: 16 }, (_, i) => readNumber(values[i])));
}

function makeBones(data: QM3DRigData, root: Group): Pick<NativeRig, 'bones' | 'restGlobals' | 'inverseRestGlobals'> {
  const bones = data.bones.map((entry) => {
    const bone = new Bone();
    bone.name = entry.name;
    return bone;
  });
  const restGlobals = data.bones.map((entry) => matrixFromArray(entry.restMatrix));
  const inverseRestGlobals = restGlobals.map((matrix) => matrix.clone().invert());
  const local = new Matrix4();
  data.bones.forEach((entry, k) => {
    const bone = bones[k]!;
    if (entry.parent >= 0) {
      local.multiplyMatrices(inverseRestGlobals[entry.parent]!, restGlobals[k]!);
      bones[entry.parent]!.add(bone);
    } else {
      local.copy(restGlobals[k]!);
      root.add(bone);
    }
    local.decompose(bone.position, bone.quaternion, bone.scale);
    const parts = [...bone.position.toArray(), ...bone.quaternion.toArray(), ...bone.scale.toArray()];
    if (!parts.every(Number.isFinite)) throw new Error(`QM3D bone ${k} has a rest transform too extreme to pose.`);
  });
  return { bones, restGlobals, inverseRestGlobals };
}

// The lists of `QM3DRigData` are made for this one build and held by nothing
// else, so the builder takes them over instead of copying them. Normals and
// bounds are made by the first skinning at the end of the build.

function makeBaseMesh(data: QM3DRigData, name: string): Mesh {
  const geometry = new BufferGeometry();
  // The skinning writes these; `originalPositions` keeps the file's.
  geometry.setAttribute('position', new BufferAttribute(data.positions.slice(), 3));
  const index = data.vertexCount > 65535 ? data.indices : new Uint16Array(data.indices);
  geometry.setIndex(new BufferAttribute(index, 1));
  const material = new MeshStandardMaterial({ color: 0xb8b8b8, roughness: 0.62, metalness: 0, side: FrontSide });
  const mesh = new Mesh(geometry, material);
  mesh.name = name;
  mesh.userData['quillmoorCustomRigMesh'] = true;
  return mesh;
}

function makePreviewMesh(preview: QM3DPreviewData, name: string, environment: NativeRigEnvironment): Mesh {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(preview.positions, 3));
  if (preview.uvs !== null) geometry.setAttribute('uv', new BufferAttribute(preview.uvs, 2));

  const factory = environment.createTexture ?? loadTextureFromDataUri;
  const textures: (Texture | null)[] = preview.textures.map((uri) =>
    uri === null ? null : makePreviewTexture(uri, factory, environment.maxAnisotropy),
  );
  const materials = preview.materials.map(
    (values) =>
      new MeshStandardMaterial({
        color: new Color().setRGB(values.color[0], values.color[1], values.color[2], LinearSRGBColorSpace),
        roughness: values.roughness,
        metalness: values.metalness,
        transparent: values.transparent,
        opacity: values.opacity,
        side: DoubleSide,
        map: values.texture >= 0 ? textures[values.texture] ?? null : null,
      }),
  );
  for (const group of preview.groups) geometry.addGroup(group.start, group.count, group.materialIndex);

  const mesh = new Mesh(geometry, materials);
  mesh.name = name + PREVIEW_NAME_SUFFIX;
  mesh.userData['quillmoorPreviewOnly'] = true;
  mesh.frustumCulled = false;
  return mesh;
}

/** Throws when the bones nest deeper than the page can show and pose. */
function checkBoneDepth(data: QM3DRigData): void {
  const error = modelDepthError(parentChainDepth(data.bones.map((bone) => bone.parent)));
  if (error) throw error;
}

/** Whether every stored coordinate is a finite number (a 32-bit float overflows to ±Infinity). */
function allFinite(positions: ArrayLike<number>): boolean {
  for (let i = 0; i < positions.length; i++) {
    if (!Number.isFinite(positions[i])) return false;
  }
  return true;
}

/** Throws when the first skinning, at rest, gave a vertex position that is no finite number. */
function checkRestPositions(rig: NativeRig): void {
  const meshes = rig.previewMesh === null ? [rig.mesh] : [rig.mesh, rig.previewMesh];
  for (const mesh of meshes) {
    if (!allFinite(mesh.geometry.getAttribute('position').array)) {
      throw new Error('The QM3D rest pose puts vertices at positions that are no finite number.');
    }
  }
}

/**
 * Checks the document, builds the model, skins it once and registers its rig
 * in `sceneNativeRigs`. Throws "Unsupported QM3D native rig format." for a
 * document of another format or version, and the reading error for a document
 * that cannot be built (bones nested deeper than the page can show, a rest
 * pose that gives vertices no finite position); in both cases nothing is
 * registered.
 */
export function buildQM3DModel(document: unknown, fileName: string, environment: NativeRigEnvironment): Group {
  const data = readQM3DRig(checkQM3DDocument(document));
  checkBoneDepth(data);

  const root = new Group();
  root.name = data.name ?? environment.prettifyFileName(fileName);
  root.userData['quillmoorCustomRigRoot'] = true;
  if (data.metadata !== null) root.userData['quillmoor3d'] = data.metadata;
  root.rotation.x = QM3D_ROOT_TURN_X;

  const { bones, restGlobals, inverseRestGlobals } = makeBones(data, root);
  const meshName = data.meshName ?? root.name;
  const mesh = makeBaseMesh(data, meshName);
  root.add(mesh);

  let previewMesh: Mesh | null = null;
  if (data.preview !== null) {
    (environment.log ?? console.log)(
      `QM3D texture package: ${data.textureEntryCount} embedded texture(s), ${data.materialEntryCount} material(s).`,
    );
    previewMesh = makePreviewMesh(data.preview, meshName, environment);
    mesh.add(previewMesh);
    (mesh.material as MeshStandardMaterial).visible = false;
  }

  const rig: NativeRig = {
    root,
    mesh,
    previewMesh,
    bones,
    restGlobals,
    inverseRestGlobals,
    preserveVolume: data.preserveVolume,
    originalPositions: data.positions,
    previewSourceVertices: data.preview === null ? null : data.preview.sourceVertices,
    starts: data.starts,
    weightBones: data.weightBones,
    weightValues: data.weightValues,
  };
  markNativeRig(rig);
  root.userData['quillmoorCustomRig'] = rig;
  root.updateMatrixWorld(true);
  skinNativeRig(rig);
  checkRestPositions(rig);
  // Registered last, so that a build that fails on the way leaves the list as it was.
  sceneNativeRigs.push(rig);
  return root;
}
