// Binary STL writing: writeBinaryStl against three's STLExporter (binary) on the
// same posed 200,000-triangle mesh. Run: npx vite-node bench/stl-writer.bench.ts
import {
  Bone,
  BufferAttribute,
  type BufferGeometry,
  Mesh,
  Scene,
  Skeleton,
  SkinnedMesh,
  TorusKnotGeometry,
} from 'three';
import { STLExporter } from 'three/examples/jsm/exporters/STLExporter.js';
import { bakeExportGroup } from '../frontend/export/posed-bake';
import { writeBinaryStl } from '../frontend/export/stl-writer';

const print = console.log.bind(console);
const WARM_UP = 3;
const REPETITIONS = 15;

/** A torus knot of 200,000 triangles skinned to two bones, the second one turned. */
function posedSkinnedKnot(): { scene: Scene; mesh: SkinnedMesh } {
  const geometry = new TorusKnotGeometry(1, 0.3, 1000, 100);
  const count = geometry.getAttribute('position').count;
  const indices = new Uint16Array(count * 4);
  const weights = new Float32Array(count * 4);
  const position = geometry.getAttribute('position');
  for (let v = 0; v < count; v++) {
    const t = Math.min(1, Math.max(0, (position.getY(v) + 1.3) / 2.6));
    indices[4 * v + 1] = 1;
    weights[4 * v] = 1 - t;
    weights[4 * v + 1] = t;
  }
  geometry.setAttribute('skinIndex', new BufferAttribute(indices, 4));
  geometry.setAttribute('skinWeight', new BufferAttribute(weights, 4));

  const scene = new Scene();
  const root = new Bone();
  const upper = new Bone();
  upper.position.y = 1;
  root.add(upper);
  const mesh = new SkinnedMesh(geometry);
  mesh.add(root);
  scene.add(mesh);
  scene.updateMatrixWorld(true);
  mesh.bind(new Skeleton([root, upper]));
  upper.rotation.set(0.6, 0.2, -0.4);
  scene.updateMatrixWorld(true);
  return { scene, mesh };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function compare(label: string, ours: () => unknown, theirs: () => unknown): void {
  const a: number[] = [];
  const b: number[] = [];
  for (let r = 0; r < WARM_UP + REPETITIONS; r++) {
    const t0 = performance.now();
    ours();
    const t1 = performance.now();
    theirs();
    const t2 = performance.now();
    if (r >= WARM_UP) {
      a.push(t1 - t0);
      b.push(t2 - t1);
    }
  }
  const ma = median(a);
  const mb = median(b);
  print(
    `${label.padEnd(46)} writeBinaryStl ${ma.toFixed(2).padStart(7)} ms   STLExporter ${mb
      .toFixed(2)
      .padStart(7)} ms   ${(mb / ma).toFixed(2)}x`,
  );
}

function sameTriangles(ours: Uint8Array, theirs: DataView): boolean {
  const other = new Uint8Array(theirs.buffer, theirs.byteOffset, theirs.byteLength);
  if (ours.byteLength !== other.byteLength) return false;
  for (let i = 80; i < ours.byteLength; i++) if (ours[i] !== other[i]) return false;
  return true;
}

console.log = () => {}; // the bake's console line for each mesh
const { mesh: skinned } = posedSkinnedKnot();
const [indexed] = bakeExportGroup({ name: 'Knot', meshes: [skinned] });
const nonIndexed: BufferGeometry = indexed.toNonIndexed();
const indexedMesh = new Mesh(indexed);
const nonIndexedMesh = new Mesh(nonIndexed);
indexedMesh.updateMatrixWorld(true);
nonIndexedMesh.updateMatrixWorld(true);
const exporter = new STLExporter();

print(`triangles: ${indexed.index!.count / 3}, median of ${REPETITIONS} runs after ${WARM_UP} warm-up runs`);
print(
  'same triangle bytes as STLExporter:',
  sameTriangles(writeBinaryStl([indexed], 'x'), exporter.parse(indexedMesh, { binary: true })) &&
    sameTriangles(writeBinaryStl([nonIndexed], 'x'), exporter.parse(nonIndexedMesh, { binary: true })),
);
compare('posed mesh, indexed', () => writeBinaryStl([indexed], 'Quillmoor3D_Knot_Knot'), () =>
  exporter.parse(indexedMesh, { binary: true }),
);
compare('posed mesh, not indexed', () => writeBinaryStl([nonIndexed], 'Quillmoor3D_Knot_Knot'), () =>
  exporter.parse(nonIndexedMesh, { binary: true }),
);
compare(
  'bake + write vs STLExporter on the skinned mesh',
  () => writeBinaryStl(bakeExportGroup({ name: 'Knot', meshes: [skinned] }), 'Quillmoor3D_Knot_Knot'),
  () => exporter.parse(skinned, { binary: true }),
);
