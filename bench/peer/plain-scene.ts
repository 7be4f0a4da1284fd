// The program's viewport scene as a plain three.js page makes it: background,
// camera at its start place looking at the orbit target, renderer settings,
// the two lights, grid and floor. The peer pages build on it.
import * as THREE from 'three';

export interface PlainScene {
  scene: THREE.Scene;
  camera: THREE.PerspectiveCamera;
  renderer: THREE.WebGLRenderer;
}

/** Makes the scene and a renderer of `width` × `height` whose canvas is appended to the page body. */
export function makePlainScene(width: number, height: number): PlainScene {
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0x202020);
  const camera = new THREE.PerspectiveCamera(45, width / height, 0.01, 10000);
  camera.position.set(0, 2, 6);
  camera.lookAt(0, 0.8, 0);
  const renderer = new THREE.WebGLRenderer({ antialias: true });
  renderer.setSize(width, height);
  renderer.setPixelRatio(Math.min(devicePixelRatio || 1, 2));
  document.body.appendChild(renderer.domElement);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x444444, 2.4));
  const sun = new THREE.DirectionalLight(0xffffff, 2.2);
  sun.position.set(4, 8, 6);
  scene.add(sun);
  scene.add(new THREE.GridHelper(20, 20, 0x444444, 0x888888));
  const floor = new THREE.Mesh(
    new THREE.PlaneGeometry(20, 20),
    new THREE.MeshStandardMaterial({ color: 0x505050, roughness: 0.85, transparent: true, opacity: 0.25 }),
  );
  floor.rotation.x = -Math.PI / 2;
  scene.add(floor);
  return { scene, camera, renderer };
}
