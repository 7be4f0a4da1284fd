// The page's own start-up, then `window.__viewportExtras`: the camera, the
// camera-view move and the backdrop's scene objects (only in this test build).
import '../../../../frontend/main';
import * as THREE from 'three';
import { isCameraAnimating } from '../../../../frontend/viewport/camera-views';
import * as viewport from '../../../../frontend/viewport/viewport-setup';

type Triple = [number, number, number];

function textureState(texture: THREE.Texture | null | undefined) {
  if (!texture) return null;
  return {
    uuid: texture.uuid,
    repeat: texture.repeat.toArray() as [number, number],
    offset: texture.offset.toArray() as [number, number],
    wrap: [texture.wrapS, texture.wrapT],
    colorSpace: texture.colorSpace,
    anisotropy: texture.anisotropy,
    width: (texture.image as HTMLImageElement | undefined)?.naturalWidth ?? null,
  };
}

const harness = {
  isCameraAnimating,
  camera: () => {
    const { mainCamera, orbitControls } = viewport;
    return {
      position: mainCamera!.position.toArray() as Triple,
      target: orbitControls!.target.toArray() as Triple,
      up: mainCamera!.up.toArray() as Triple,
      direction: mainCamera!.getWorldDirection(new THREE.Vector3()).toArray() as Triple,
      // Where the top of the screen points in the scene.
      screenUp: new THREE.Vector3(0, 1, 0).applyQuaternion(mainCamera!.quaternion).toArray() as Triple,
    };
  },
  /** Places the camera and target directly (as orbiting would), ending any view move first. */
  placeCamera: (position: Triple, target: Triple) => {
    viewport.mainCamera!.position.set(...position);
    viewport.orbitControls!.target.set(...target);
    viewport.orbitControls!.update();
  },
  backdrop: () => {
    const scene = viewport.mainScene!;
    const floor = viewport.floorPlane!;
    const background = scene.background;
    return {
      background: background instanceof THREE.Color ? { color: background.getHex() } : textureState(background as THREE.Texture),
      backgroundIsDefault: background === viewport.defaultBackgroundColor,
      floorMap: textureState(floor.material.map),
      floorMaterial: {
        color: floor.material.color.getHex(),
        opacity: floor.material.opacity,
        transparent: floor.material.transparent,
        roughness: floor.material.roughness,
      },
      gridVisible: viewport.sceneGrid!.visible,
      sceneChildren: scene.children.length,
    };
  },
};

declare global {
  interface Window {
    __viewportExtras: typeof harness;
  }
}

window.__viewportExtras = harness;
