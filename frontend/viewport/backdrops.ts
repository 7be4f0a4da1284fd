// The backdrop box: an image behind the scene (cover-fitted, in screen space) and
// an image on the floor (repeated). Scenery only: the background is the scene's
// background, not an object, and the floor image goes on the existing
// `nonExportable` floor plane, so neither reaches an export, grounding or centring.
// Each texture and its object URL are released when replaced or removed.
import * as THREE from 'three';
import { aspectOf, coverFit, floorRepeatCount, floorRepeatLabel } from './backdrop-fit';
import { pageElements } from '../shell/page-elements';
import { setStatus } from '../shell/status';
import { defaultBackgroundColor, floorPlane, mainRenderer, mainScene, sceneGrid } from './viewport-setup';

const imageOpenFailure = 'That image could not be opened.';
const floorStartColor = 0x505050;
const floorStartOpacity = 0.25;
const maxFloorAnisotropy = 8;

interface LoadedImageTexture {
  texture: THREE.Texture;
  aspect: number;
  objectUrl: string;
}

let backgroundTexture: THREE.Texture | null = null;
let backgroundImageAspect = 1;
let backgroundObjectUrl = '';
let floorTexture: THREE.Texture | null = null;
let floorObjectUrl = '';

/** Decodes the image at `objectUrl` into an sRGB texture. */
function loadImageTexture(objectUrl: string): Promise<LoadedImageTexture> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => {
      const texture = new THREE.Texture(image);
      texture.colorSpace = THREE.SRGBColorSpace;
      texture.needsUpdate = true;
      resolve({ texture, aspect: aspectOf(image.naturalWidth, image.naturalHeight), objectUrl });
    };
    image.onerror = (event) => reject(new Error(imageOpenFailure, { cause: event }));
    image.src = objectUrl;
  });
}

/** Takes the input's first file and clears the input, so choosing the same file again is a new change. */
function takeChosenFile(event: Event): File | null {
  const input = event.target instanceof HTMLInputElement ? event.target : null;
  const file = input?.files?.[0] ?? null;
  if (input) input.value = '';
  return file;
}

function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

function releaseTexture(texture: THREE.Texture | null, objectUrl: string): void {
  texture?.dispose();
  if (objectUrl) URL.revokeObjectURL(objectUrl);
}

/** Decodes a chosen file; on failure revokes its URL, shows the alert and resolves to null. */
async function loadChosenImage(file: File, fallbackAlert: string): Promise<LoadedImageTexture | null> {
  const objectUrl = URL.createObjectURL(file);
  try {
    return await loadImageTexture(objectUrl);
  } catch (error) {
    URL.revokeObjectURL(objectUrl);
    console.error('Quillmoor3D: an image could not be loaded.', error);
    window.alert(failureText(error, fallbackAlert));
    return null;
  }
}

/** Cover-fits the background image to the canvas's present shape. */
export function fitBackgroundImage(): void {
  if (!backgroundTexture) return;
  const canvas = mainRenderer?.domElement;
  const viewAspect = canvas ? aspectOf(canvas.clientWidth || canvas.width, canvas.clientHeight || canvas.height) : 1;
  const { repeat, offset } = coverFit(viewAspect, backgroundImageAspect);
  backgroundTexture.repeat.set(...repeat);
  backgroundTexture.offset.set(...offset);
  backgroundTexture.wrapS = THREE.ClampToEdgeWrapping;
  backgroundTexture.wrapT = THREE.ClampToEdgeWrapping;
  backgroundTexture.needsUpdate = true;
}

export async function loadBackgroundImage(event: Event): Promise<void> {
  const file = takeChosenFile(event);
  if (!file) return;
  const loaded = await loadChosenImage(file, 'The background image could not be loaded.');
  if (!loaded) return;
  releaseTexture(backgroundTexture, backgroundObjectUrl);
  backgroundTexture = loaded.texture;
  backgroundImageAspect = loaded.aspect;
  backgroundObjectUrl = loaded.objectUrl;
  if (mainScene) mainScene.background = backgroundTexture;
  fitBackgroundImage();
  if (pageElements.removeBackgroundButton) pageElements.removeBackgroundButton.disabled = false;
  setStatus(`Background loaded: ${file.name}. Visual only; it will not be exported.`);
}

export function removeBackgroundImage(): void {
  if (mainScene) mainScene.background = defaultBackgroundColor;
  releaseTexture(backgroundTexture, backgroundObjectUrl);
  backgroundTexture = null;
  backgroundObjectUrl = '';
  if (pageElements.removeBackgroundButton) pageElements.removeBackgroundButton.disabled = true;
  setStatus('Background image removed.');
}

/** Writes the Floor Repeat label and lays the floor image that many times along each side. */
export function applyFloorRepeat(): void {
  const count = floorRepeatCount(pageElements.floorRepeat?.value ?? '');
  if (pageElements.floorRepeatValue) pageElements.floorRepeatValue.textContent = floorRepeatLabel(count);
  if (!floorTexture) return;
  floorTexture.repeat.set(count, count);
  floorTexture.needsUpdate = true;
}

export async function loadFloorImage(event: Event): Promise<void> {
  const file = takeChosenFile(event);
  if (!file) return;
  const loaded = await loadChosenImage(file, 'The floor image could not be loaded.');
  if (!loaded) return;
  releaseTexture(floorTexture, floorObjectUrl);
  floorTexture = loaded.texture;
  floorObjectUrl = loaded.objectUrl;
  floorTexture.wrapS = THREE.RepeatWrapping;
  floorTexture.wrapT = THREE.RepeatWrapping;
  const maxAnisotropy = mainRenderer?.capabilities.getMaxAnisotropy();
  if (maxAnisotropy) floorTexture.anisotropy = Math.min(maxFloorAnisotropy, maxAnisotropy);
  if (floorPlane) {
    const material = floorPlane.material;
    material.map = floorTexture;
    material.color.set(0xffffff);
    material.opacity = 1;
    material.transparent = false;
    material.needsUpdate = true;
  }
  if (sceneGrid) sceneGrid.visible = false;
  if (pageElements.floorRepeatLine) pageElements.floorRepeatLine.style.display = 'grid';
  if (pageElements.removeFloorButton) pageElements.removeFloorButton.disabled = false;
  applyFloorRepeat();
  setStatus(`Floor loaded: ${file.name}. Visual only; it will not be exported.`);
}

export function removeFloorImage(): void {
  if (floorPlane) {
    const material = floorPlane.material;
    material.map = null;
    material.color.set(floorStartColor);
    material.opacity = floorStartOpacity;
    material.transparent = true;
    material.needsUpdate = true;
  }
  if (sceneGrid) sceneGrid.visible = true;
  releaseTexture(floorTexture, floorObjectUrl);
  floorTexture = null;
  floorObjectUrl = '';
  if (pageElements.floorRepeatLine) pageElements.floorRepeatLine.style.display = 'none';
  if (pageElements.removeFloorButton) pageElements.removeFloorButton.disabled = true;
  setStatus('Floor image removed; the original grid is back.');
}
