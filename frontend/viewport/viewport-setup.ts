// The viewport: one scene drawn full-window by one WebGL renderer through one
// orbiting perspective camera, with lights, grid, floor, the two posing gizmos
// and the two model loaders. Made once by `setUpViewport`, never replaced; the
// bindings are undefined until then (and stay so past a failing step).
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { TransformControls } from 'three/examples/jsm/controls/TransformControls.js';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { FBXLoader } from 'three/examples/jsm/loaders/FBXLoader.js';
import { wireControls } from '../shell/control-wiring';
import { shellOperations } from '../shell/shell-operations';
import { requestFramesOnChanges } from './frame-triggers';
import { hookGizmos } from './gizmo-hooks';
import { followWindowSize } from './window-resize';

export const defaultBackgroundColor = new THREE.Color(0x202020);
export const cameraStartPosition = new THREE.Vector3(0, 2, 6);
export const orbitStartTarget = new THREE.Vector3(0, 0.8, 0);
export const maxPixelRatio = 2;

export let mainScene: THREE.Scene | undefined;
export let mainCamera: THREE.PerspectiveCamera | undefined;
export let mainRenderer: THREE.WebGLRenderer | undefined;
export let orbitControls: OrbitControls | undefined;
export let rotateGizmo: TransformControls | undefined;
export let moveGizmo: TransformControls | undefined;
export let gltfLoader: GLTFLoader | undefined;
export let fbxLoader: FBXLoader | undefined;
export let sceneGrid: THREE.GridHelper | undefined;
export let floorPlane: THREE.Mesh<THREE.PlaneGeometry, THREE.MeshStandardMaterial> | undefined;

/** The viewport objects that exist once the set-up has finished. */
export interface Viewport {
  mainScene: THREE.Scene;
  mainCamera: THREE.PerspectiveCamera;
  mainRenderer: THREE.WebGLRenderer;
  orbitControls: OrbitControls;
  rotateGizmo: TransformControls;
  moveGizmo: TransformControls;
  gltfLoader: GLTFLoader;
  fbxLoader: FBXLoader;
  sceneGrid: THREE.GridHelper;
  floorPlane: THREE.Mesh<THREE.PlaneGeometry, THREE.MeshStandardMaterial>;
}

/** The complete viewport, or an error naming what is missing (set-up not run or failed). */
export function requireViewport(): Viewport {
  const objects = {
    mainScene, mainCamera, mainRenderer, orbitControls, rotateGizmo, moveGizmo,
    gltfLoader, fbxLoader, sceneGrid, floorPlane,
  };
  const missing = Object.entries(objects).filter(([, value]) => !value).map(([name]) => name);
  if (missing.length) throw new Error(`The 3D viewport is not set up (missing ${missing.join(', ')})`);
  return objects as Viewport;
}

function makeGizmo(
  camera: THREE.Camera,
  canvas: HTMLCanvasElement,
  mode: 'rotate' | 'translate',
  space: 'local' | 'world',
  size: number,
): TransformControls {
  const gizmo = new TransformControls(camera, canvas);
  gizmo.setMode(mode);
  gizmo.setSpace(space);
  gizmo.setSize(size);
  gizmo.visible = false;
  return gizmo;
}

/** Builds the viewport, hooks the gizmos, wires the page and hands over to history and import. */
export function setUpViewport(): void {
  mainScene = new THREE.Scene();
  mainScene.background = defaultBackgroundColor;

  mainCamera = new THREE.PerspectiveCamera(45, window.innerWidth / window.innerHeight, 0.01, 10000);
  mainCamera.position.copy(cameraStartPosition);

  mainRenderer = new THREE.WebGLRenderer({ antialias: true });
  mainRenderer.setSize(window.innerWidth, window.innerHeight);
  mainRenderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, maxPixelRatio));
  document.body.appendChild(mainRenderer.domElement);
  const canvas = mainRenderer.domElement;

  // Not updated here: the first frame's update turns the camera to the target.
  orbitControls = new OrbitControls(mainCamera, canvas);
  orbitControls.enableDamping = true;
  orbitControls.enablePan = true;
  orbitControls.enableZoom = true;
  orbitControls.target.copy(orbitStartTarget);

  rotateGizmo = makeGizmo(mainCamera, canvas, 'rotate', 'local', 0.88);
  mainScene.add(rotateGizmo);
  moveGizmo = makeGizmo(mainCamera, canvas, 'translate', 'world', 0.55);
  mainScene.add(moveGizmo);

  hookGizmos(rotateGizmo, moveGizmo, orbitControls);
  requestFramesOnChanges([rotateGizmo, moveGizmo], orbitControls);

  gltfLoader = new GLTFLoader();
  fbxLoader = new FBXLoader();

  mainScene.add(new THREE.HemisphereLight(0xffffff, 0x444444, 2.4));
  const sun = new THREE.DirectionalLight(0xffffff, 2.2);
  sun.position.set(4, 8, 6);
  mainScene.add(sun);

  sceneGrid = new THREE.GridHelper(20, 20, 0x444444, 0x888888);
  sceneGrid.userData.nonExportable = true;
  mainScene.add(sceneGrid);

  floorPlane = new THREE.Mesh(
    new THREE.PlaneGeometry(20, 20),
    new THREE.MeshStandardMaterial({ color: 0x505050, roughness: 0.85, transparent: true, opacity: 0.25 }),
  );
  floorPlane.rotation.x = -Math.PI / 2;
  floorPlane.userData.nonExportable = true;
  mainScene.add(floorPlane);

  wireControls(canvas);
  followWindowSize(mainCamera, mainRenderer);

  shellOperations.updateHistoryButtons();
  shellOperations.loadModelFromPageLink();
}
