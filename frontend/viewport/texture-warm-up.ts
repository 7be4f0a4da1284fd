// The first mipmap generation of a page is slow: software GL sets up its blit
// path then, which costs Fox.glb's 1024 × 1024 texture 70–100 ms against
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
