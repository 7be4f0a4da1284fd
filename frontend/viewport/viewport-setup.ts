// The viewport: one scene drawn full-window by one WebGL renderer through one
// orbiting perspective camera, with lights, grid, floor, the two posing gizmos
// and the two model loaders. Made once by `setUpViewport`, never replaced; the
// bindings are undefined until then (and stay so past a failing step). The
// page's start-up joins the viewport to the rest of the page.
import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { TransformControls } from 'three/examples/jsm/controls/TransformControls.js';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { FBXLoader } from 'three/examples/jsm/loaders/FBXLoader.js';
import { requestFramesOnChanges } from './frame-triggers';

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

/**
 * Builds the viewport, once; each object is published as soon as it is made,
 * so a failing step (no WebGL context) leaves the later ones undefined.
 */
export function setUpViewport(): Viewport {
  if (mainScene) throw new Error('The 3D viewport is already set up');
  const scene = new THREE.Scene();
  scene.background = defaultBackgroundColor;
  mainScene = scene;

  const camera = new THREE.PerspectiveCamera(45, window.innerWidth / window.innerHeight, 0.01, 10000);
  camera.position.copy(cameraStartPosition);
  mainCamera = camera;

  const renderer = new THREE.WebGLRenderer({ antialias: true });
  renderer.setSize(window.innerWidth, window.innerHeight);
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, maxPixelRatio));
  document.body.appendChild(renderer.domElement);
  mainRenderer = renderer;
  const canvas = renderer.domElement;

  // Not updated here: the first frame's update turns the camera to the target.
  const controls = new OrbitControls(camera, canvas);
  controls.enableDamping = true;
  controls.enablePan = true;
  controls.enableZoom = true;
  controls.target.copy(orbitStartTarget);
  orbitControls = controls;

  const rotate = makeGizmo(camera, canvas, 'rotate', 'local', 0.88);
  scene.add(rotate);
  rotateGizmo = rotate;
  const move = makeGizmo(camera, canvas, 'translate', 'world', 0.55);
  scene.add(move);
  moveGizmo = move;

  requestFramesOnChanges([rotate, move], controls);

  const gltf = new GLTFLoader();
  const fbx = new FBXLoader();
  gltfLoader = gltf;
  fbxLoader = fbx;

  scene.add(new THREE.HemisphereLight(0xffffff, 0x444444, 2.4));
  const sun = new THREE.DirectionalLight(0xffffff, 2.2);
  sun.position.set(4, 8, 6);
  scene.add(sun);

  const grid = new THREE.GridHelper(20, 20, 0x444444, 0x888888);
  grid.userData.nonExportable = true;
  scene.add(grid);
  sceneGrid = grid;

  const floor = new THREE.Mesh(
    new THREE.PlaneGeometry(20, 20),
    new THREE.MeshStandardMaterial({ color: 0x505050, roughness: 0.85, transparent: true, opacity: 0.25 }),
  );
  floor.rotation.x = -Math.PI / 2;
  floor.userData.nonExportable = true;
  scene.add(floor);
  floorPlane = floor;

  return {
    mainScene: scene, mainCamera: camera, mainRenderer: renderer, orbitControls: controls,
    rotateGizmo: rotate, moveGizmo: move, gltfLoader: gltf, fbxLoader: fbx, sceneGrid: grid, floorPlane: floor,
  };
}
