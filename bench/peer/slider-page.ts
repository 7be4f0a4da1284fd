// The slider benchmark's peer: a plain three.js page of the program's scene
// (renderer settings, camera, lights, grid and floor) with one model from a
// file input and one range input bound to a bone's rotation about X. It draws
// when the slider moves (one frame per display frame at most) and otherwise
// not, as a plain page that draws on change does. Reached through
// `window.sliderPage`.
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { makePlainScene } from './plain-scene';

const { scene, camera, renderer } = makePlainScene(innerWidth, innerHeight);

let drawQueued = false;
function requestDraw(): void {
  if (drawQueued) return;
  drawQueued = true;
  requestAnimationFrame(() => {
    drawQueued = false;
    renderer.render(scene, camera);
  });
}
addEventListener('resize', () => {
  camera.aspect = innerWidth / innerHeight;
  camera.updateProjectionMatrix();
  renderer.setSize(innerWidth, innerHeight);
  requestDraw();
});
requestDraw();

let model: THREE.Object3D | null = null;
let loaded: Promise<void> | null = null;
const fileInput = document.createElement('input');
fileInput.type = 'file';
fileInput.id = 'fileInput';
fileInput.style.display = 'none';
document.body.appendChild(fileInput);
fileInput.addEventListener('change', () => {
  const file = fileInput.files?.[0];
  if (!file) return;
  loaded = (async () => {
    const bytes = await file.arrayBuffer();
    const gltf = await new GLTFLoader().parseAsync(bytes, '');
    if (model) scene.remove(model);
    model = gltf.scene;
    standOnFloor(model);
    scene.add(model);
    fileInput.value = '';
    requestDraw();
  })();
});

/** Scales the model to 1.8 units at its largest and stands it on the floor's middle, as the program places a model. */
function standOnFloor(object: THREE.Object3D): void {
  const size = new THREE.Box3().setFromObject(object).getSize(new THREE.Vector3());
  object.scale.setScalar(1.8 / Math.max(size.x, size.y, size.z, 1e-6));
  const box = new THREE.Box3().setFromObject(object);
  const centre = box.getCenter(new THREE.Vector3());
  object.position.set(object.position.x - centre.x, object.position.y - box.min.y, object.position.z - centre.z);
}

function bones(): THREE.Bone[] {
  const found: THREE.Bone[] = [];
  model?.traverse((object) => {
    if ((object as THREE.Bone).isBone) found.push(object as THREE.Bone);
  });
  return found;
}

const sliderPage = {
  /** Resolves when the last chosen file is in the scene (rejects with the loader's error). */
  loaded: (): Promise<void> => loaded ?? Promise.reject(new Error('no file has been chosen')),
  boneNames: (): string[] => bones().map((bone) => bone.name),
  /**
   * Puts the range input (`range` in degrees, `width` pixels wide) on the
   * page, bound to the named bone's rotation about X from its rest.
   */
  bindSlider(boneName: string, range: { min: number; max: number; step: number; value: number }, width: number): void {
    const bone = bones().find((b) => b.name === boneName);
    if (!bone) throw new Error(`no bone named ${boneName} in the model`);
    const rest = bone.rotation.x;
    document.getElementById('boneSlider')?.remove();
    const slider = document.createElement('input');
    slider.type = 'range';
    slider.id = 'boneSlider';
    Object.assign(slider, { min: String(range.min), max: String(range.max), step: String(range.step), value: String(range.value) });
    slider.style.width = `${width}px`;
    slider.addEventListener('input', () => {
      bone.rotation.x = rest + THREE.MathUtils.degToRad(Number(slider.value));
      requestDraw();
    });
    document.body.appendChild(slider);
  },
};

(window as unknown as Record<string, unknown>)['sliderPage'] = sliderPage;
