import { describe, expect, it } from 'vitest';
import type { SmartPose } from '../scene/model-types';
import { findSmartPoseBone, smartPoseTargets } from './smart-pose-targets';

const bone = (name: string, uuid: string) => ({ name, uuid });
const bones = [bone('Root', 'u-root'), bone('Head', 'u-head'), bone('head', 'u-head2'), bone('Arm', 'u-arm'), bone('Head', 'u-head3'), bone('01_root_b', 'u-root2')];

describe('findSmartPoseBone', () => {
  it.each([
    ['the first bone of that exact name', { bone: 'Head' }, 'u-head'],
    ['letter case counts', { bone: 'head' }, 'u-head2'],
    ['the name before the uuid', { bone: 'Arm', uuid: 'u-head' }, 'u-arm'],
    ['the uuid when no bone has the name', { bone: 'Tail', uuid: 'u-head3' }, 'u-head3'],
    ['the uuid without a name', { uuid: 'u-arm' }, 'u-arm'],
    ['nothing for an unknown name and uuid', { bone: 'Tail', uuid: 'nope' }, null],
    ['nothing for a name that is no text', { bone: 42 }, null],
    ['nothing for an empty entry', {}, null],
  ])('%s', (_case, entry, uuid) => {
    expect(findSmartPoseBone(bones, entry)?.uuid ?? null).toBe(uuid);
  });
});

describe('smartPoseTargets', () => {
  it('keeps the entries in order and skips unknown, root and control-less bones, and entries that are not objects', () => {
    const pose: SmartPose = {
      id: 1,
      name: 'P',
      bones: [
        null,
        'Head',
        ['Head'],
        7,
        { bone: 'Head', rx: 10 },
        { bone: 'Root', tz: 0.5 },
        { uuid: 'u-root2', ry: 3 },
        { bone: 'Missing', rx: 1 },
        { bone: 'head', rz: 4 },
        { bone: 'Arm', rx: 2 },
        { bone: 'Head', rx: 20 },
      ],
    };
    const targets = smartPoseTargets(bones, pose, (b) => b.uuid !== 'u-head2');
    expect(targets.map((t) => [t.bone.uuid, t.entry.values.rx])).toEqual([
      ['u-head', 10],
      ['u-arm', 2],
      ['u-head', 20],
    ]);
  });
});
