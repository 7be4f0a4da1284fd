import { describe, expect, it } from 'vitest';
import { Bone, BoxGeometry, Group, Mesh, MeshStandardMaterial, Skeleton, SkinnedMesh, Texture } from 'three';
import { disposeObjectTree } from './model-disposal';
import { collectModelParts, modelBoneUuids } from './model-parts';

function skinnedModel() {
  const root = new Group();
  const hips = new Bone();
  const spine = new Bone();
  hips.add(spine);
  // A skeleton bone that lies outside the root still belongs to the model.
  const outside = new Bone();
  const body = new SkinnedMesh(new BoxGeometry(), new MeshStandardMaterial());
  body.bind(new Skeleton([hips, spine, outside]));
  const preview = new Mesh(new BoxGeometry());
  preview.userData['quillmoorPreviewOnly'] = true;
  body.add(preview);
  const shield = new Mesh(new BoxGeometry());
  root.add(hips, body, shield);
  return { root, hips, spine, outside, body, preview, shield };
}

describe('collectModelParts', () => {
  it('gathers meshes without previews and each bone once, and marks everything with the id', () => {
    const { root, hips, spine, outside, body, preview, shield } = skinnedModel();
    const parts = collectModelParts(root, 7);
    expect(parts.meshes).toEqual([body, shield]);
    expect(parts.bones).toEqual([hips, spine, outside]);
    expect([...parts.boneUuids]).toEqual([hips.uuid, spine.uuid, outside.uuid]);
    for (const object of [root, hips, spine, outside, body, preview, shield]) {
      expect(object.userData['quillmoorModelRecordId']).toBe(7);
    }
  });

  it("counts the record's bones and every bone under the root as the model's", () => {
    const { root, outside } = skinnedModel();
    const loose = new Bone();
    root.add(loose);
    const uuids = modelBoneUuids(root, [outside.uuid]);
    expect(uuids.has(outside.uuid) && uuids.has(loose.uuid)).toBe(true);
  });
});

describe('disposeObjectTree', () => {
  it('disposes each geometry, material, texture and skeleton once', () => {
    const { root, body } = skinnedModel();
    const texture = new Texture();
    const shared = new MeshStandardMaterial({ map: texture });
    const twin = new Mesh(body.geometry, [shared, shared]);
    root.add(twin);
    const disposed: string[] = [];
    const spy = (name: string, target: { dispose(): void }) => {
      target.dispose = () => disposed.push(name);
    };
    spy('geometry', body.geometry);
    spy('material', shared);
    spy('texture', texture);
    spy('skeleton', body.skeleton);
    disposeObjectTree(root);
    expect(disposed.sort()).toEqual(['geometry', 'material', 'skeleton', 'texture']);
  });
});
