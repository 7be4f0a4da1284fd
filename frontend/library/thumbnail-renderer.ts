// Offscreen thumbnails of library models: QM3D documents drawn on a detached
// canvas and read back as 320 × 320 JPEG data URLs. One renderer (one WebGL
// context) draws every thumbnail of a scan and is released at its end;
// nothing is shared with the viewport.
import {
  DirectionalLight,
  HemisphereLight,
  Mesh,
  PerspectiveCamera,
  Scene,
  SRGBColorSpace,
  TextureLoader,
  WebGLRenderer,
  type Texture,
} from 'three';
import { THUMBNAIL_FIELD_OF_VIEW, THUMBNAIL_NEAR, THUMBNAIL_SIZE, thumbnailFrame } from './thumbnail-frame';
import { centreThumbnailMesh, thumbnailMeshWork, thumbnailTextureSources, usesThumbnailPreview } from './thumbnail-mesh';
import { thumbnailWarmUp, type ThumbnailWarmUp } from './thumbnail-warm-up';
import { nextTurn, runInSlices } from './work-slices';

const THUMBNAIL_CLEAR_COLOR = 0xd7d7d7;
const THUMBNAIL_MIME_TYPE = 'image/jpeg';
const THUMBNAIL_QUALITY = 0.88;
/** Longest stretch of mesh building before the page gets a turn. */
const SLICE_BUDGET_MS = 8;

/** A texture from a `data_uri` once its picture has loaded, or null (no address, or the picture failed). */
function loadThumbnailTexture(dataUri: unknown): Promise<Texture | null> {
  if (dataUri === undefined || dataUri === null || dataUri === '') return Promise.resolve(null);
  return new Promise((resolve) => {
    try {
      new TextureLoader().load(
        String(dataUri),
        (texture) => {
          texture.colorSpace = SRGBColorSpace;
          texture.flipY = true;
          texture.needsUpdate = true;
          resolve(texture);
        },
        undefined,
        () => resolve(null),
      );
    } catch {
      resolve(null);
    }
  });
}

/** Draws thumbnails one after another on one renderer; `release` ends it. */
export interface ThumbnailRenderer {
  /** The picture of one parsed QM3D document; rejects when it cannot be made (no WebGL, a null document). */
  render(document: unknown): Promise<string>;
  /** Frees the renderer and its drawing context; a later `render` makes a new one. */
  release(): void;
}

interface Drawing {
  canvas: HTMLCanvasElement;
  renderer: WebGLRenderer;
  scene: Scene;
  warmUp: ThumbnailWarmUp;
}

function createDrawing(): Drawing {
  const canvas = window.document.createElement('canvas');
  canvas.width = THUMBNAIL_SIZE;
  canvas.height = THUMBNAIL_SIZE;
  const renderer = new WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  renderer.setSize(THUMBNAIL_SIZE, THUMBNAIL_SIZE, false);
  renderer.outputColorSpace = SRGBColorSpace;
  renderer.setClearColor(THUMBNAIL_CLEAR_COLOR, 1);

  const scene = new Scene();
  scene.add(new HemisphereLight(0xffffff, 0x555555, 2.3));
  const keyLight = new DirectionalLight(0xffffff, 2.6);
  keyLight.position.set(4, 6, 5);
  scene.add(keyLight);
  return { canvas, renderer, scene, warmUp: thumbnailWarmUp(renderer, scene) };
}

/**
 * Frees a drawn model's buffers and textures. Its materials are left alone:
 * disposing one would delete its shader program, which the next model of the
 * same kind reuses; they go with the renderer.
 */
function disposeMesh(mesh: Mesh, textures: readonly (Texture | null)[]): void {
  mesh.geometry.dispose();
  textures.forEach((texture) => texture?.dispose());
}

/**
 * Waits, in turns of the event loop, until the GPU has finished the commands
 * issued so far, so that reading the picture back does not hold the page
 * while the frame is still being drawn.
 */
async function drawingFinished(renderer: WebGLRenderer): Promise<void> {
  const gl = renderer.getContext();
  if (!(typeof WebGL2RenderingContext !== 'undefined' && gl instanceof WebGL2RenderingContext)) return;
  const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!sync) return;
  gl.flush();
  try {
    for (let turn = 0; turn < 2000; turn++) {
      const status = gl.clientWaitSync(sync, 0, 0);
      if (status === gl.ALREADY_SIGNALED || status === gl.CONDITION_SATISFIED || status === gl.WAIT_FAILED) return;
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
  } finally {
    gl.deleteSync(sync);
  }
}

/**
 * The canvas's picture as a JPEG data URL: the same file that toDataURL
 * writes, but through toBlob, which holds the page for a shorter time.
 */
async function canvasDataUrl(canvas: HTMLCanvasElement): Promise<string> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, THUMBNAIL_MIME_TYPE, THUMBNAIL_QUALITY));
  // No blob: the engine could not encode it that way; toDataURL gives its own answer.
  if (!blob) return canvas.toDataURL(THUMBNAIL_MIME_TYPE, THUMBNAIL_QUALITY);
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

function releaseDrawing(drawing: Drawing): void {
  drawing.renderer.dispose();
  // Lose the context now rather than at garbage collection, so that the
  // contexts of ended scans never count against the page's limit.
  drawing.renderer.forceContextLoss();
}

/** A renderer for a run of thumbnails; its WebGL context is made at the first `render`. */
export function openThumbnailRenderer(): ThumbnailRenderer {
  let drawing: Drawing | undefined;

  const release = (): void => {
    if (drawing) releaseDrawing(drawing);
    drawing = undefined;
  };

  const render = async (document: unknown): Promise<string> => {
    const textures = usesThumbnailPreview(document)
      ? await Promise.all(thumbnailTextureSources(document).map((source) => loadThumbnailTexture(source)))
      : [];
    const mesh = (await runInSlices(thumbnailMeshWork(document, textures), SLICE_BUDGET_MS)) as Mesh;
    try {
      const frame = thumbnailFrame(centreThumbnailMesh(mesh));
      const camera = new PerspectiveCamera(THUMBNAIL_FIELD_OF_VIEW, 1, THUMBNAIL_NEAR, frame.far);
      camera.position.set(...frame.position);
      camera.lookAt(0, 0, 0);
      camera.updateMatrixWorld(true);

      if (drawing?.renderer.getContext().isContextLost()) release();
      const released = (): Error => new Error('The thumbnail renderer was released during the render.');
      let current = drawing;
      if (!current) {
        // A new context is made in a task of its own.
        current = drawing = createDrawing();
        await nextTurn();
        if (drawing !== current) throw released();
        current.warmUp.firstDraw(camera);
        await nextTurn();
        if (drawing !== current) throw released();
      }
      if (!(await current.warmUp.prepare(mesh, camera, () => drawing === current))) throw released();
      current.scene.add(mesh);
      try {
        current.renderer.render(current.scene, camera);
        await drawingFinished(current.renderer);
        if (drawing !== current) throw released();
        return await canvasDataUrl(current.canvas);
      } finally {
        current.scene.remove(mesh);
      }
    } finally {
      disposeMesh(mesh, textures);
    }
  };

  return { render, release };
}
