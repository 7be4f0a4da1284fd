// Offscreen thumbnails of library models: one QM3D document drawn once on its
// own detached canvas and renderer, read back as a 320 × 320 JPEG data URL.
// Nothing is shared with the viewport or between calls.
import {
  DirectionalLight,
  HemisphereLight,
  PerspectiveCamera,
  Scene,
  SRGBColorSpace,
  TextureLoader,
  WebGLRenderer,
  type Texture,
} from 'three';
import { THUMBNAIL_FIELD_OF_VIEW, THUMBNAIL_NEAR, THUMBNAIL_SIZE, thumbnailFrame } from './thumbnail-frame';
import { buildThumbnailMesh, centreThumbnailMesh, thumbnailTextureSources, usesThumbnailPreview } from './thumbnail-mesh';

export const THUMBNAIL_CLEAR_COLOR = 0xd7d7d7;
export const THUMBNAIL_MIME_TYPE = 'image/jpeg';
export const THUMBNAIL_QUALITY = 0.88;

/** A texture from a `data_uri` once its picture has loaded, or null (no address, or the picture failed). */
export function loadThumbnailTexture(dataUri: unknown): Promise<Texture | null> {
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

/** The picture of one parsed QM3D document; rejects when it cannot be made (no WebGL, a null document). */
export async function renderModelThumbnail(document: unknown): Promise<string> {
  const canvas = window.document.createElement('canvas');
  canvas.width = THUMBNAIL_SIZE;
  canvas.height = THUMBNAIL_SIZE;
  const renderer = new WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  try {
    renderer.setPixelRatio(1);
    renderer.setSize(THUMBNAIL_SIZE, THUMBNAIL_SIZE, false);
    renderer.outputColorSpace = SRGBColorSpace;
    renderer.setClearColor(THUMBNAIL_CLEAR_COLOR, 1);

    const scene = new Scene();
    scene.add(new HemisphereLight(0xffffff, 0x555555, 2.3));
    const keyLight = new DirectionalLight(0xffffff, 2.6);
    keyLight.position.set(4, 6, 5);
    scene.add(keyLight);

    const textures = usesThumbnailPreview(document)
      ? await Promise.all(thumbnailTextureSources(document).map((source) => loadThumbnailTexture(source)))
      : [];
    const mesh = buildThumbnailMesh(document, textures);
    scene.add(mesh);
    const frame = thumbnailFrame(centreThumbnailMesh(mesh));

    const camera = new PerspectiveCamera(THUMBNAIL_FIELD_OF_VIEW, 1, THUMBNAIL_NEAR, frame.far);
    camera.position.set(...frame.position);
    camera.lookAt(0, 0, 0);
    camera.updateMatrixWorld(true);

    renderer.render(scene, camera);
    return canvas.toDataURL(THUMBNAIL_MIME_TYPE, THUMBNAIL_QUALITY);
  } finally {
    renderer.dispose();
  }
}
