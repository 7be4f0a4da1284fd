// three's own skinning of a model as the reference for an exported STL: the
// posed corners of its skinned mesh, and the affine map that the page's
// placement (size, centring, grounding) makes of them, read off the rest pose.
import { Euler, MathUtils, Matrix4, Quaternion, Vector3, type Bone, type Object3D, type SkinnedMesh } from 'three';

/** The model's first skinned mesh. */
export function firstSkinnedMesh(model: Object3D, what: string): SkinnedMesh {
  let mesh: SkinnedMesh | undefined;
  model.traverse((object) => {
    if ((object as SkinnedMesh).isSkinnedMesh && !mesh) mesh = object as SkinnedMesh;
  });
  if (!mesh) throw new Error(`${what} has no skinned mesh`);
  return mesh;
}

/** Turns the bone about its own Z by `degrees` from where it stands, as the page's Rotation Z slider turns it from rest. */
export function turnBoneZ(bone: Bone, degrees: number): void {
  const offset = new Quaternion().setFromEuler(new Euler(0, 0, degrees * MathUtils.DEG2RAD, bone.rotation.order));
  bone.quaternion.multiply(offset);
}

/**
 * three's own skinning of the mesh (SkinnedMesh.getVertexPosition, then its
 * world matrix) in the pose it stands in, one point per triangle corner in
 * index order, in STL axes (Z up). The model's world matrices are brought up
 * to date first.
 */
export function threeSkinnedCorners(model: Object3D, mesh: SkinnedMesh): Vector3[] {
  model.updateMatrixWorld(true);
  const index = mesh.geometry.index;
  const corners = index ? index.count : mesh.geometry.getAttribute('position').count;
  const zUp = new Matrix4().makeRotationX(Math.PI / 2);
  return Array.from({ length: Math.floor(corners / 3) * 3 }, (_, k) => {
    const vertex = index ? index.getX(k) : k;
    return mesh.getVertexPosition(vertex, new Vector3()).applyMatrix4(mesh.matrixWorld).applyMatrix4(zUp);
  });
}

/** Triangle corners of an STL's vertex list. */
export function corners(positions: Float32Array): Vector3[] {
  return Array.from({ length: positions.length / 3 }, (_, i) => new Vector3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]));
}

export function boxDiagonal(points: Vector3[]): number {
  const min = points[0]!.clone();
  const max = points[0]!.clone();
  for (const p of points) {
    min.min(p);
    max.max(p);
  }
  return min.distanceTo(max);
}

/** The affine map (least squares, 3 × 4) that carries `from` onto `to`. */
export function fitAffine(from: Vector3[], to: Vector3[]): (p: Vector3) => Vector3 {
  const normal = Array.from({ length: 4 }, () => new Array<number>(4).fill(0));
  const right = Array.from({ length: 3 }, () => new Array<number>(4).fill(0));
  from.forEach((p, k) => {
    const row = [p.x, p.y, p.z, 1];
    const target = [to[k]!.x, to[k]!.y, to[k]!.z];
    for (let i = 0; i < 4; i++) {
      for (let j = 0; j < 4; j++) normal[i]![j]! += row[i]! * row[j]!;
      for (let c = 0; c < 3; c++) right[c]![i]! += row[i]! * target[c]!;
    }
  });
  const coefficients = right.map((b) => solve4(normal.map((r) => [...r]), [...b]));
  return (p) => new Vector3(...coefficients.map((a) => a[0]! * p.x + a[1]! * p.y + a[2]! * p.z + a[3]!) as [number, number, number]);
}

/** Gaussian elimination with partial pivoting of a 4 × 4 system. */
function solve4(a: number[][], b: number[]): number[] {
  for (let col = 0; col < 4; col++) {
    let pivot = col;
    for (let r = col + 1; r < 4; r++) if (Math.abs(a[r]![col]!) > Math.abs(a[pivot]![col]!)) pivot = r;
    [a[col], a[pivot]] = [a[pivot]!, a[col]!];
    [b[col], b[pivot]] = [b[pivot]!, b[col]!];
    for (let r = col + 1; r < 4; r++) {
      const f = a[r]![col]! / a[col]![col]!;
      for (let c = col; c < 4; c++) a[r]![c]! -= f * a[col]![c]!;
      b[r]! -= f * b[col]!;
    }
  }
  const x = new Array<number>(4).fill(0);
  for (let r = 3; r >= 0; r--) {
    let sum = b[r]!;
    for (let c = r + 1; c < 4; c++) sum -= a[r]![c]! * x[c]!;
    x[r] = sum / a[r]![r]!;
  }
  return x;
}

/** The largest distance between an expected corner, carried by `place`, and the file's corner of the same number. */
export function worstMiss(place: (p: Vector3) => Vector3, expected: Vector3[], actual: Vector3[]): number {
  return Math.max(...expected.map((p, k) => place(p).distanceTo(actual[k]!)));
}
