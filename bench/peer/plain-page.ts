// The plain three.js page that the benchmarks run beside the program, in the
// same web view: the program's scene (renderer settings, camera, lights, grid
// and floor) with nothing over the canvas. Its loop runs on every display
// frame, as a three.js page with damped orbit controls does, and draws only
// when something changed (as the program does): a load, a texture, a move of
// the orbit controls, a turning or posed bone. What the benchmarks do on
// it (load a model from a file input with three's loaders, turn a bone on
// every frame, export with STLExporter) is reached through `window.plainPage`.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { FBXLoader } from 'three/examples/jsm/loaders/FBXLoader.js';
import { STLExporter } from 'three/examples/jsm/exporters/STLExporter.js';
import { buildQM3DModel } from '../../frontend/rig/native-rig';
import { clearSceneNativeRigs } from '../../frontend/rig/native-rig-registry';
import { parseQM3DText, readQM3DRig } from '../../frontend/rig/qm3d-document';
import { warmUpTextureUploads } from '../../frontend/viewport/texture-warm-up';
import { anchorDownload } from './anchor-download';
import { makePlainScene } from './plain-scene';

// ?width=W&height=H draws at that size whatever the window's (the start-up
// benchmark's browser window is smaller than the program's).
const fixedSize = new URLSearchParams(location.search);
const width = Number(fixedSize.get('width')) || innerWidth;
const height = Number(fixedSize.get('height')) || innerHeight;

const { scene, camera, renderer } = makePlainScene(width, height);
const controls = new OrbitControls(camera, renderer.domElement);
controls.enableDamping = true;
controls.target.set(0, 0.8, 0);
const models = new THREE.Group();
scene.add(models);

let turning: { bone: THREE.Bone; step: number } | null = null;
let framesDrawn = 0;
const afterDraw: (() => void)[] = [];

let drawAsked = true; // the first frame

/** Asks for the scene to be drawn on the next display frame; many asks before it make one drawing. */
function askFrame(): void {
  drawAsked = true;
}

function frame(): void {
  requestAnimationFrame(frame);
  if (turning) {
    turning.bone.rotation.x += turning.step;
    drawAsked = true;
  }
  // Damping moves the camera on for a while after the pointer let go; each move is a "change".
  controls.update();
  if (!drawAsked) return;
  drawAsked = false;
  renderer.render(scene, camera);
  framesDrawn++;
  for (const callback of afterDraw.splice(0)) callback();
}
controls.addEventListener('change', askFrame);
// Textures that three's loaders decode after the model was added.
THREE.DefaultLoadingManager.onProgress = askFrame;

/** Runs `callback` in the frame callback that follows the next drawn frame: that frame is on screen. */
function afterNextFrameShown(callback: () => void): void {
  afterDraw.push(() => requestAnimationFrame(callback));
}

// A fresh page's first mipmaps pay the engine's set-up for them (70-100 ms on
// software GL, on the first textured model). The program pays it once its
// first frame is on screen, before a file is chosen, by making two small
// mipmapped textures; this page does the same, so that a load here, as there,
// spends only what the model's own textures cost.
afterNextFrameShown(() => setTimeout(() => warmUpTextureUploads(renderer), 0));
frame();
if (!fixedSize.has('width')) {
  addEventListener('resize', () => {
    camera.aspect = innerWidth / innerHeight;
    camera.updateProjectionMatrix();
    renderer.setSize(innerWidth, innerHeight);
    askFrame();
  });
}

/** Draws the scene on the next display frame; resolves with the time when that frame is on screen. */
function nextFrameShown(): Promise<number> {
  askFrame();
  return new Promise((resolve) => afterNextFrameShown(() => resolve(performance.now())));
}

function skinnedMeshes(): THREE.SkinnedMesh[] {
  const found: THREE.SkinnedMesh[] = [];
  models.traverse((object) => {
    if ((object as THREE.SkinnedMesh).isSkinnedMesh) found.push(object as THREE.SkinnedMesh);
  });
  return found;
}

/** Timings of one load from the file input, on the page's clock. */
export interface PlainLoad {
  /** The input's change event. */
  started: number;
  /** The model is in the scene. */
  added: number;
  /** The frame callback after the first frame that drew it. */
  shown: number;
}

let lastLoad: Promise<PlainLoad> | null = null;
const fileInput = document.createElement('input');
fileInput.type = 'file';
fileInput.id = 'fileInput';
fileInput.style.display = 'none';
document.body.appendChild(fileInput);
fileInput.addEventListener('change', (event) => {
  const file = fileInput.files?.[0];
  if (!file) return;
  const started = event.timeStamp;
  lastLoad = (async () => {
    const name = file.name.toLowerCase();
    let root: THREE.Object3D;
    if (name.endsWith('.fbx')) {
      root = new FBXLoader().parse(await file.arrayBuffer(), '');
    } else {
      const bytes = await file.arrayBuffer();
      root = await new Promise<THREE.Object3D>((resolve, reject) =>
        new GLTFLoader().parse(bytes, '', (gltf) => resolve(gltf.scene), reject),
      );
    }
    models.add(root);
    const added = performance.now();
    fileInput.value = '';
    return { started, added, shown: await nextFrameShown() };
  })();
});

/** The typed lists of a QM3D document, each built once from its JSON list. */
function plainQM3DLists(document: Record<string, unknown>): ArrayBufferView[] {
  const list = (key: string): number[] => (Array.isArray(document[key]) ? (document[key] as number[]) : []);
  return [
    Float32Array.from(list('vertices')),
    Uint32Array.from(list('indices')),
    Uint32Array.from(list('weight_starts')),
    Uint16Array.from(list('weight_bones')),
    Float32Array.from(list('weight_values')),
    Float32Array.from(list('preview_vertices')),
    Float32Array.from(list('preview_uvs')),
    Uint32Array.from(list('preview_source_vertices')),
  ];
}

const plainPage = {
  /** The last load started from the file input. */
  lastLoad: () => lastLoad,
  framesDrawn: () => framesDrawn,
  /** Removes every model (and the native rigs of QM3D ones). */
  clearModels(): void {
    for (const child of [...models.children]) models.remove(child);
    clearSceneNativeRigs();
    turning = null;
    askFrame();
  },
  /** Turns bone `boneIndex` of the first skinned mesh a little on every frame, or stops. */
  turnBone(boneIndex: number | null): void {
    const bone = boneIndex === null ? undefined : skinnedMeshes()[0]?.skeleton.bones[boneIndex];
    turning = bone ? { bone, step: 0.01 } : null;
    askFrame();
  },
  /** Sets bone `boneIndex` of every skinned mesh to a rotation about X. */
  poseBone(boneIndex: number, radians: number): void {
    for (const mesh of skinnedMeshes()) {
      const bone = mesh.skeleton.bones[boneIndex];
      if (bone) bone.rotation.x = radians;
    }
    models.updateMatrixWorld(true);
    askFrame();
  },
  /**
   * Reads the QM3D text `rounds` times each way, in turn: the program's reader
   * (the format check and its typed lists), the reader with the rig build
   * after it (three's objects and the first skinning), and JSON.parse with the
   * typed lists built once. Milliseconds per read, in order.
   */
  readQM3D(text: string, rounds: number): { reader: number[]; build: number[]; plain: number[] } {
    const reader: number[] = [];
    const build: number[] = [];
    const plain: number[] = [];
    for (let round = 0; round < rounds; round++) {
      let started = performance.now();
      readQM3DRig(parseQM3DText(text));
      reader.push(performance.now() - started);
      started = performance.now();
      buildQM3DModel(parseQM3DText(text), 'bench.qm3d', { prettifyFileName: (n) => n, log: () => {} });
      build.push(performance.now() - started);
      clearSceneNativeRigs();
      started = performance.now();
      plainQM3DLists(JSON.parse(text) as Record<string, unknown>);
      plain.push(performance.now() - started);
    }
    return { reader, build, plain };
  },
  /**
   * The first skinned mesh as a binary STL through STLExporter, downloaded as
   * `fileName`; the times (page clock) at its start, after the parse, after
   * the Blob and after the anchor's click.
   */
  exportStl(fileName: string): { started: number; parsed: number; blob: number; clicked: number } {
    const started = performance.now();
    const mesh = skinnedMeshes()[0];
    if (!mesh) throw new Error('no skinned mesh to export');
    const data = new STLExporter().parse(mesh, { binary: true }) as DataView<ArrayBuffer>;
    const parsed = performance.now();
    const blob = new Blob([data], { type: 'model/stl' });
    const made = performance.now();
    anchorDownload(blob, fileName);
    return { started, parsed, blob: made, clicked: performance.now() };
  },
};

(window as unknown as Record<string, unknown>)['plainPage'] = plainPage;
