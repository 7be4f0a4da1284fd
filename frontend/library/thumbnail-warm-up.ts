// The costly first steps of drawing on a thumbnail renderer, each taken in a
// task of its own ahead of the thumbnail's draw: a new context's first draw,
// the first texture upload, and for each new program its compile and first
// draw. Their marks on the canvas are cleared by the thumbnail's own draw.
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

/** Draws one triangle: the first draw of a new context, whose setup is the costliest. */
function drawFirstTriangle(renderer: WebGLRenderer, camera: Camera): void {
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

/** Draws the first triangle of `stand` only: enough to make its program and buffers ready. */
function drawStand(renderer: WebGLRenderer, scene: Scene, camera: Camera, stand: Mesh): void {
  const geometry = stand.geometry;
  const { start, count } = geometry.drawRange;
  geometry.setDrawRange(0, 3);
  try {
    renderer.render(scene, camera);
  } finally {
    geometry.setDrawRange(start, count);
  }
}

/** The warm-up of one renderer, whose lights are in `scene`. */
export interface ThumbnailWarmUp {
  /** The context's first draw; call it once, in a task of its own, before `prepare`. */
  firstDraw(camera: Camera): void;
  /**
   * Makes `mesh`'s materials ready one at a time on a stand-in mesh of the
   * same geometry: a new program's compile and first draw, and the
   * renderer's first texture upload (the one that sets up mipmapping). The
   * page gets a turn after each step that did such work, and only then.
   * Gives false as soon as `wanted` turns false after a turn.
   */
  prepare(mesh: Mesh, camera: Camera, wanted: () => boolean): Promise<boolean>;
}

export function thumbnailWarmUp(renderer: WebGLRenderer, scene: Scene): ThumbnailWarmUp {
  let textureUploaded = false;

  const prepare = async (mesh: Mesh, camera: Camera, wanted: () => boolean): Promise<boolean> => {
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
        if (map && !textureUploaded) {
          renderer.initTexture(map);
          textureUploaded = worked = true;
          if (!(await turn())) return false;
        }
        if (newProgram) {
          drawStand(renderer, scene, camera, stand);
          worked = true;
        }
      } finally {
        scene.remove(stand);
      }
      if (!(await turn())) return false;
    }
    return true;
  };

  return { firstDraw: (camera) => drawFirstTriangle(renderer, camera), prepare };
}
