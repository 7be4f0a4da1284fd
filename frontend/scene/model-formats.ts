// Which reader a model file goes to, by the ending of its name (any letter case).

export type ModelFormat = 'qm3d' | 'fbx' | 'gltf';

/** The format of a chosen file, or null for a name that no reader takes. */
export function classifyModelFileName(name: string): ModelFormat | null {
  const lower = name.toLowerCase();
  if (lower.endsWith('.fbx')) return 'fbx';
  if (lower.endsWith('.qm3d')) return 'qm3d';
  if (lower.endsWith('.glb') || lower.endsWith('.gltf')) return 'gltf';
  return null;
}

/** The reader of a model link, by its address's path: every ending but .qm3d and .fbx goes to the glTF reader. */
export function classifyModelLinkPath(pathname: string): ModelFormat {
  const lower = pathname.toLowerCase();
  if (lower.endsWith('.qm3d')) return 'qm3d';
  if (lower.endsWith('.fbx')) return 'fbx';
  return 'gltf';
}
