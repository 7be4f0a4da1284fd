// Picking a bone by clicking the model: a short, still left press on the
// canvas casts a ray through the posed meshes of every model and gives the
// gizmo to the bone the hit triangle is bound to, or to the model's bone
// nearest to the hit point. A click on empty space drops the gizmo.
import { Raycaster, Vector2, Vector3, type Bone, type Intersection, type Mesh, type Object3D, type SkinnedMesh } from 'three';
import { sceneRig } from '../rig/scene-rig';
import { findOwningModelRecord, sceneState } from '../scene/scene-state';
import { mainCamera, mainRenderer } from '../viewport/viewport-setup';
import { boneControlsByUuid } from './bone-controls';
import { isHelperBone } from './bone-names';
import { bonePanelElement, setAllBoneCardsOpen } from './bone-panel';
import {
  controllableBoneAncestor,
  hitTriangleVertices,
  isClick,
  nearestCandidate,
  pointerMark,
  pointerToDeviceCoordinates,
  skinWeightVote,
} from './click-picking-rules';
import { attachGizmo, detachGizmo, gizmoState, selectedCardClass } from './gizmos';
import { escapeSelectorValue } from './pose-application';

const pickingState = {
  pointerDownPosition: null as { x: number; y: number } | null,
  pointerDownTime: 0,
  /** The remembered press was taken by a gizmo: its release never picks. */
  pressStartedGizmoDrag: false,
};

const raycaster = new Raycaster();
const pointer = new Vector2();
const worldPosition = new Vector3();

/** A bone with a card that is not a helper bone. */
function isControllableBone(bone: Bone): boolean {
  return !isHelperBone(bone) && boneControlsByUuid.has(bone.uuid);
}

function findControllableBoneAncestor(bone: Bone | null | undefined): Bone | null {
  return controllableBoneAncestor(bone, isControllableBone);
}

/**
 * The gizmos' own handlers run before this one on the same canvas, so a press
 * on a handle has already started the drag here: noted now, since the drag
 * is over again by the time the release arrives.
 */
export function handleCanvasPointerDown(event: PointerEvent): void {
  if (event.button !== 0) return;
  const { x, y, time } = pointerMark(event);
  pickingState.pointerDownPosition = { x, y };
  pickingState.pointerDownTime = time;
  pickingState.pressStartedGizmoDrag = gizmoState.gizmoDragging;
}

/** A cancelled press never picks. */
export function handleCanvasPointerCancel(): void {
  pickingState.pointerDownPosition = null;
}

/** Press and release are compared by the events' own positions and time stamps, however late they are handled. */
export function handleCanvasPointerUp(event: PointerEvent): void {
  const press = pickingState.pointerDownPosition;
  const startedDrag = pickingState.pressStartedGizmoDrag;
  pickingState.pointerDownPosition = null;
  pickingState.pressStartedGizmoDrag = false;
  if (event.button !== 0 || !press || startedDrag) return;
  if (isClick({ ...press, time: pickingState.pointerDownTime }, pointerMark(event))) pickBoneAtPointer(event);
}

function isMesh(object: Object3D): object is Mesh {
  return (object as Mesh).isMesh === true;
}

/** The shown meshes of every model, posed: skinned ones update their skeleton and bounds first. */
function pickableMeshes(): Mesh[] {
  const meshes: Mesh[] = [];
  for (const record of sceneState.modelRecords) {
    record.object.updateMatrixWorld(true);
    for (const mesh of record.meshes) {
      if (!isMesh(mesh) || !mesh.visible || !mesh.parent) continue;
      const skinned = mesh as SkinnedMesh;
      if (skinned.isSkinnedMesh) {
        skinned.skeleton?.update();
        skinned.computeBoundingSphere();
        skinned.computeBoundingBox();
      }
      meshes.push(mesh);
    }
  }
  return meshes;
}

function getHitTriangleVertices(hit: Intersection, geometry: Mesh['geometry']): [number, number, number] | null {
  const index = geometry.index;
  return hitTriangleVertices(hit, index ? (index.array as ArrayLike<number>) : null);
}

/** The controllable bone that carries the most skin weight of the hit triangle's vertices. */
function findBoneBySkinWeights(hit: Intersection): Bone | null {
  const mesh = hit.object as SkinnedMesh;
  const geometry = mesh.geometry;
  const skeleton = mesh.skeleton;
  const skinIndex = geometry?.getAttribute('skinIndex');
  const skinWeight = geometry?.getAttribute('skinWeight');
  if (!geometry || !skeleton || !skinIndex || !skinWeight) return null;
  const record = findOwningModelRecord(mesh);
  const vertices = getHitTriangleVertices(hit, geometry);
  if (!vertices) return null;
  return skinWeightVote(
    vertices,
    {
      index: (vertex, slot) => skinIndex.getComponent(vertex, slot),
      weight: (vertex, slot) => skinWeight.getComponent(vertex, slot),
    },
    (boneIndex) => {
      const bone = findControllableBoneAncestor(skeleton.bones[boneIndex]);
      if (!bone || (record && !record.boneUuids.has(bone.uuid))) return null;
      return bone;
    },
  );
}

/** The controllable bone of the hit model whose world position is nearest to the hit point. */
function findNearestBoneToHit(hit: Intersection): Bone | null {
  if (!hit.object || !hit.point || !sceneRig) return null;
  const record = findOwningModelRecord(hit.object);
  const pool = record && record.bones.length > 0 ? record.bones : sceneRig.bones;
  const candidates = pool.filter((bone) => isControllableBone(bone) && (!record || record.boneUuids.has(bone.uuid)));
  return nearestCandidate(candidates, (bone) => bone.getWorldPosition(worldPosition).distanceToSquared(hit.point));
}

/** Gives the bone the gizmo, and shows its card alone: open, outlined, in the middle of the panel. */
function selectPickedBone(bone: Bone): void {
  const panel = bonePanelElement();
  const card = panel?.querySelector<HTMLDetailsElement>(`details.bone-card[data-bone-uuid="${escapeSelectorValue(bone.uuid)}"]`) ?? null;
  const button = card?.querySelector<HTMLElement>('button[data-gizmo-uuid]') ?? null;
  if (panel) {
    setAllBoneCardsOpen(false);
    for (const marked of panel.querySelectorAll('details.bone-card')) marked.classList.remove(selectedCardClass);
  }
  attachGizmo(bone, button);
  if (!card) return;
  const group = card.closest<HTMLDetailsElement>('details.bone-group');
  if (group) group.open = true;
  card.open = true;
  card.classList.add(selectedCardClass);
  card.scrollIntoView({ behavior: 'smooth', block: 'center' });
}

function pickBoneAtPointer(event: { clientX: number; clientY: number }): void {
  if (!sceneState.modelGroup || !sceneRig || !mainCamera || !mainRenderer) return;
  const rect = mainRenderer.domElement.getBoundingClientRect();
  if (rect.width <= 0 || rect.height <= 0) return;
  const { x, y } = pointerToDeviceCoordinates(event.clientX, event.clientY, rect);
  pointer.set(x, y);
  raycaster.setFromCamera(pointer, mainCamera);

  const hits = raycaster.intersectObjects(pickableMeshes(), false);
  if (hits.length === 0) {
    detachGizmo();
    setAllBoneCardsOpen(false);
    return;
  }
  for (const hit of hits) {
    const bone = findBoneBySkinWeights(hit) ?? findNearestBoneToHit(hit);
    if (bone) {
      selectPickedBone(bone);
      return;
    }
  }
}
