// The first mipmap generation of a page pays the engine's set-up for it: on
// software GL, Fox.glb's 1024 × 1024 texture takes 70–100 ms then, against
// 5 ms later on. Generating the mipmaps of two 4 × 4 textures (colour and
// linear data) once the first frame is on screen takes that set-up off the
// first import that has textures.
import { DataTexture, LinearMipmapLinearFilter, NoColorSpace, RGBAFormat, SRGBColorSpace, type WebGLRenderer } from 'three';

const SIDE = 4;

/** Uploads two small mipmapped textures through `renderer` and frees them again. */
export function warmUpTextureUploads(renderer: WebGLRenderer): void {
  for (const colorSpace of [SRGBColorSpace, NoColorSpace]) {
    const texture = new DataTexture(new Uint8Array(SIDE * SIDE * 4), SIDE, SIDE, RGBAFormat);
    texture.colorSpace = colorSpace;
    texture.minFilter = LinearMipmapLinearFilter;
    texture.generateMipmaps = true;
    texture.needsUpdate = true;
    try {
      renderer.initTexture(texture);
    } finally {
      texture.dispose();
    }
  }
}
