// Mirrored copies of glTF files, the way modelling tools write the mirrored
// half of a symmetric part: the scene's root nodes get -1 on x in their own
// transform.
import { readFileSync, writeFileSync } from 'node:fs';

interface GltfNode {
  matrix?: number[];
  scale?: number[];
}

/** The glTF text (JSON) with each root node of its scene mirrored in its own x. */
function mirroredRootsGltf(text: string): string {
  const gltf = JSON.parse(text) as { scene?: number; scenes: { nodes: number[] }[]; nodes: GltfNode[] };
  for (const k of gltf.scenes[gltf.scene ?? 0]!.nodes) {
    const node = gltf.nodes[k]!;
    if (node.matrix) {
      // The matrix is column-major: M × scale(-1, 1, 1) turns its first column round.
      for (let i = 0; i < 4; i++) node.matrix[i] = -node.matrix[i]!;
    } else {
      const [x, y, z] = node.scale ?? [1, 1, 1];
      node.scale = [-x!, y!, z!];
    }
  }
  return JSON.stringify(gltf);
}

/** Writes the mirrored copy of the glTF file `source` as `path`. */
export function writeMirroredGltf(source: string, path: string): string {
  writeFileSync(path, mirroredRootsGltf(readFileSync(source, 'utf8')));
  return path;
}
