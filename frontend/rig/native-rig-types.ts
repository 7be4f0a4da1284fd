// The record of one QM3D model's CPU-skinned rig, shared by its builder, the
// skinning and the page-wide list of rigs.
import type { Bone, Group, Matrix4, Mesh } from 'three';

/** The CPU-skinned rig of one QM3D model. */
export interface NativeRig {
  root: Group;
  mesh: Mesh;
  previewMesh: Mesh | null;
  /** In file order: the position is the bone index that the weights use. */
  bones: Bone[];
  restGlobals: Matrix4[];
  inverseRestGlobals: Matrix4[];
  /** Carried from the file; the skinning does not consult it. */
  preserveVolume: boolean;
  /** The rest positions, x, y, z per vertex; never changed. */
  originalPositions: Float32Array;
  previewSourceVertices: Uint32Array | null;
  starts: Uint32Array;
  weightBones: Uint16Array;
  weightValues: Float32Array;
}
