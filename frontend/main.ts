import * as THREE from 'three';

const container = document.getElementById('viewport')!;
const scene = new THREE.Scene();
scene.background = new THREE.Color(0x202428);
const camera = new THREE.PerspectiveCamera(45, innerWidth / innerHeight, 0.01, 1000);
camera.position.set(0, 2, 6);
camera.lookAt(0, 0.8, 0);
const renderer = new THREE.WebGLRenderer({ antialias: true });
renderer.setSize(innerWidth, innerHeight);
container.appendChild(renderer.domElement);
scene.add(new THREE.GridHelper(20, 40, 0x888888, 0x444444));
renderer.render(scene, camera);
document.getElementById('status')!.textContent = 'No model loaded.';
