// Textures of a QM3D preview, made from their embedded data URIs. The image
// decodes in the background; a picture that cannot be decoded leaves its
// texture without an image and the model stays.
import { RepeatWrapping, SRGBColorSpace, Texture, TextureLoader } from 'three';

/** Makes a texture that shows the image of a data URI once decoded. */
export type QM3DTextureFactory = (dataUri: string) => Texture;

/** The web view's way: three.js TextureLoader (needs the page's image decoding). */
export const loadTextureFromDataUri: QM3DTextureFactory = (dataUri) =>
  new TextureLoader().load(dataUri, undefined, undefined, (error) => {
    console.error('Could not decode an embedded QM3D texture image.', error);
  });

/**
 * A preview texture: made by `factory`, then set to sRGB, flipped on upload
 * (v = 0 at the image's bottom), repeating in both directions, and with
 * anisotropy min(8, maxAnisotropy) when the renderer reports a maximum. A
 * factory that throws gives a texture without an image.
 */
export function makePreviewTexture(dataUri: string, factory: QM3DTextureFactory, maxAnisotropy?: number): Texture {
  let texture: Texture;
  try {
    texture = factory(dataUri);
  } catch (error) {
    console.error('Could not load an embedded QM3D texture image.', error);
    texture = new Texture();
  }
  texture.colorSpace = SRGBColorSpace;
  texture.flipY = true;
  texture.wrapS = RepeatWrapping;
  texture.wrapT = RepeatWrapping;
  if (maxAnisotropy !== undefined && maxAnisotropy > 0) texture.anisotropy = Math.min(8, maxAnisotropy);
  return texture;
}
