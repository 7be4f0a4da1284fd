// The costly first steps of drawing on a thumbnail renderer, each taken in a
// task of its own ahead of the thumbnail's draw: a new context's first draw,
// and for each material its program's compile, its texture's upload and the
// program's first draw. Their marks on the canvas are cleared by the
// thumbnail's own draw, which then finds everything ready.
import {
  BufferAttribute,
  BufferGeometry,
  Mesh,
  MeshBasicMaterial,
  Scene,
  type Camera,
  type Material,
  type Texture,
  type WebGLRenderer,
} from 'three';
import { nextTurn } from './work-slices';

/** Draws one triangle, the first draw of a new context, whose setup is the costliest. */
export function drawFirstTriangle(renderer: WebGLRenderer, camera: Camera): void {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), 3));
  const material = new MeshBasicMaterial();
  const triangle = new Mesh(geometry, material);
  triangle.frustumCulled = false;
  const scene = new Scene();
  scene.add(triangle);
  try {
    renderer.render(scene, camera);
  } finally {
    geometry.dispose();
    material.dispose();
  }
}

function colourMapOf(material: Material): Texture | null {
  return (material as Material & { map?: Texture | null }).map ?? null;
}

/**
 * Makes `mesh`'s materials ready on `renderer` one at a time, drawing each
 * in `scene` (which holds the lights) on a stand-in mesh of the same
 * geometry. The page gets a turn after each step that did costly work (a
 * new program, a texture upload, a first draw) and only then. Gives false
 * as soon as `wanted` turns false after a turn.
 */
export async function prepareMaterials(
  renderer: WebGLRenderer,
  scene: Scene,
  mesh: Mesh,
  camera: Camera,
  wanted: () => boolean,
): Promise<boolean> {
  let worked = false;
  const turn = async (): Promise<boolean> => {
    if (worked) await nextTurn();
    worked = false;
    return wanted();
  };
  for (const material of new Set(Array.isArray(mesh.material) ? mesh.material : [mesh.material])) {
    const stand = new Mesh(mesh.geometry, material);
    stand.frustumCulled = false;
    scene.add(stand);
    try {
      const programs = renderer.info.programs?.length ?? 0;
      // Compiles in the background where the context can.
      await renderer.compileAsync(scene, camera);
      const newProgram = (renderer.info.programs?.length ?? 0) > programs;
      worked = newProgram;
      if (!(await turn())) return false;
      const map = colourMapOf(material);
      if (map) {
        renderer.initTexture(map);
        worked = true;
        if (!(await turn())) return false;
      }
      if (newProgram) {
        renderer.render(scene, camera);
        worked = true;
      }
    } finally {
      scene.remove(stand);
    }
    if (!(await turn())) return false;
  }
  return true;
}
