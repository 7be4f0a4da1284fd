// How deep a chain of objects three.js's recursive walks survive in this
// browser or web view (the page refuses models that nest deeper than
// MAX_MODEL_DEPTH, frontend/rig/object-walk.ts). Each walk is found by
// bisection, to within 5 %, from the page's own shallow stack; the result is on
// the page and in window.stackDepthResult.
import { Box3, BoxGeometry, Mesh, PerspectiveCamera, Raycaster, Scene, Vector3, WebGLRenderer, type Object3D } from 'three';
import { boneChain } from '../../tools/fixtures/bone-chain';

/** A chain of `length` bones with a box at its tip, so that boxes, rays and drawing find a mesh. */
function chain(length: number): Object3D {
  const { root, tip } = boneChain(length);
  tip.add(new Mesh(new BoxGeometry()));
  return root;
}

const canvas = document.createElement('canvas');
canvas.width = canvas.height = 64;
const renderer = new WebGLRenderer({ canvas });
const walks: Record<string, (root: Object3D) => void> = {
  traverse: (root) => root.traverse(() => {}),
  updateMatrixWorld: (root) => root.updateMatrixWorld(true),
  boxFromObject: (root) => new Box3().setFromObject(root),
  raycast: (root) => {
    const raycaster = new Raycaster(new Vector3(0, 0, 5), new Vector3(0, 0, -1));
    raycaster.intersectObject(root, true);
  },
  render: (root) => {
    const scene = new Scene();
    scene.add(root);
    renderer.render(scene, new PerspectiveCamera());
  },
};

function deepestSurvived(walk: (root: Object3D) => void): number {
  let survived = 100;
  let failed = 400_000;
  while (failed - survived > survived / 20) {
    const middle = Math.floor((survived + failed) / 2);
    try {
      walk(chain(middle));
      survived = middle;
    } catch {
      failed = middle;
    }
  }
  return survived;
}

const output = document.getElementById('result')!;
output.textContent = 'running…';
setTimeout(() => {
  const depths = Object.fromEntries(Object.entries(walks).map(([name, walk]) => [name, deepestSurvived(walk)]));
  const result = { userAgent: navigator.userAgent, ...depths };
  (window as unknown as Record<string, unknown>)['stackDepthResult'] = result;
  output.textContent = JSON.stringify(result, null, 2);
}, 0);
