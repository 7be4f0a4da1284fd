// The peer of the merged-export benchmark, a plain page in the same engine:
// manifold-3d's union of the given posed meshes (indexed, as the scene file
// gives them once welded), written as a binary STL and downloaded through a
// Blob and an anchor. The driver calls window.unionPage.
import instantiate, { type ManifoldToplevel } from 'manifold-3d';
import { anchorDownload } from '../../peer/anchor-download';

export interface PeerPart {
  /** Base64 of the Float32Array of positions and of the Uint32Array of triangles. */
  positions: string;
  triangles: string;
}

function decode<T extends Float32Array | Uint32Array>(base64: string, Type: { new (buffer: ArrayBuffer): T }): T {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Type(bytes.buffer);
}

/** A binary STL of indexed triangles, with facet normals. */
function stlBytes(positions: Float32Array, triangles: Uint32Array): Uint8Array<ArrayBuffer> {
  const count = triangles.length / 3;
  const bytes = new Uint8Array(84 + 50 * count);
  const view = new DataView(bytes.buffer);
  view.setUint32(80, count, true);
  const p = (v: number, axis: number) => positions[3 * v + axis]!;
  for (let t = 0; t < count; t++) {
    const [a, b, c] = [triangles[3 * t]!, triangles[3 * t + 1]!, triangles[3 * t + 2]!];
    const u = [0, 1, 2].map((axis) => p(b, axis) - p(a, axis));
    const w = [0, 1, 2].map((axis) => p(c, axis) - p(a, axis));
    const n = [u[1]! * w[2]! - u[2]! * w[1]!, u[2]! * w[0]! - u[0]! * w[2]!, u[0]! * w[1]! - u[1]! * w[0]!];
    const length = Math.hypot(n[0]!, n[1]!, n[2]!) || 1;
    const at = 84 + 50 * t;
    for (let axis = 0; axis < 3; axis++) view.setFloat32(at + 4 * axis, n[axis]! / length, true);
    [a, b, c].forEach((v, corner) => {
      for (let axis = 0; axis < 3; axis++) view.setFloat32(at + 12 + 12 * corner + 4 * axis, p(v, axis), true);
    });
  }
  return bytes;
}

let parts: { vertProperties: Float32Array; triVerts: Uint32Array }[] = [];
let loaded: ManifoldToplevel | null = null;

const unionPage = {
  /** Keeps the meshes for the unions that follow. */
  setParts(encoded: PeerPart[]): void {
    parts = encoded.map((part) => ({ vertProperties: decode(part.positions, Float32Array), triVerts: decode(part.triangles, Uint32Array) }));
  },
  /**
   * Loads the library (compiled on the first call of a page), unions the kept
   * meshes, writes and downloads the STL; the epoch time at the start, and the
   * union's triangle count.
   */
  async unionAndDownload(fileName: string): Promise<{ started: number; triangles: number }> {
    const started = performance.timeOrigin + performance.now();
    if (!loaded) {
      loaded = await instantiate();
      loaded.setup();
    }
    const library = loaded;
    const solids = parts.map((part) => new library.Manifold(new library.Mesh({ numProp: 3, ...part })));
    const union = library.Manifold.union(solids);
    const mesh = union.getMesh();
    for (const solid of [...solids, union]) solid.delete();
    const blob = new Blob([stlBytes(mesh.vertProperties, mesh.triVerts)], { type: 'model/stl' });
    anchorDownload(blob, fileName);
    return { started, triangles: mesh.triVerts.length / 3 };
  },
};

(window as unknown as Record<string, unknown>)['unionPage'] = unionPage;
