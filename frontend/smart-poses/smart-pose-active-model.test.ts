import { describe, expect, it } from 'vitest';
import { pickActiveSmartPoseModel } from './smart-pose-active-model';

const plain = { id: 1, smartPoses: [] };
const posed = { id: 2, smartPoses: [{}] };
const other = { id: 3, smartPoses: [{}] };

describe('pickActiveSmartPoseModel', () => {
  it.each([
    ['the model with the active id', [plain, posed, other], 3, plain, 3],
    ['the owner of the gizmo bone when the active id is gone', [plain, posed, other], 9, plain, 1],
    ['the owner of the gizmo bone without an active id', [plain, posed], null, plain, 1],
    ['the first model with a smart pose', [plain, posed, other], null, null, 2],
    ['the first model when none has poses', [plain, { id: 5, smartPoses: [] }], null, null, 1],
    ['none without models', [], 2, null, null],
  ])('%s', (_case, records, activeId, owner, expected) => {
    expect(pickActiveSmartPoseModel(records, activeId, owner)?.id ?? null).toBe(expected);
  });
});
