import { describe, expect, it, vi } from 'vitest';
import { BoxGeometry } from 'three';
import { MERGE_CANCELLED_MESSAGE, MERGE_CONFIRM_TEXT, MERGE_STATUS_MESSAGE } from './merge-acceptance';
import { exportMergedScene, type MergedExportEnvironment } from './merged-export';
import { unionGeometries, type SceneUnion } from './scene-union';

// The union stands in for the boolean library here, so that its volumes can be
// ones that no real union of these inputs gives.
vi.mock('./scene-union', async (original) => ({ ...(await original<typeof import('./scene-union')>()), unionGeometries: vi.fn() }));

describe('exportMergedScene and the volume of its union', () => {
  it.each([
    ['inside the inputs\' bounds', [1e9, 0.5e9], 1.2e9, undefined, null],
    ['wound inward', [1e9], -1e9, undefined, 'MergeRejectedError: Boolean result rejected: the merged solid encloses no space (volume -1.00000e+9)'],
    ['more than the inputs together', [1e9, 0.5e9], 2e9, undefined,
      'MergeRejectedError: Boolean result rejected: the merged volume 2.00000e+9 is more than the inputs\' sum 1.50000e+9'],
    ['with a shell that faces inward', [1e9, 0.5e9], 1.2e9, { shell: 1, shells: 2 },
      'MergeRejectedError: Boolean result rejected: shell 2 of 2 of the merged solid faces inward'],
  ])('a union %s', async (_case, inputVolumes, volume, wrongSide, failure) => {
    const scene = [new BoxGeometry(1000, 1000, 1000)];
    vi.mocked(unionGeometries).mockResolvedValue({
      geometry: new BoxGeometry(1000, 1000, 1000),
      volume,
      wrongSide,
      inputVolumes: inputVolumes.map((each) => ({ volume: each, least: each })),
      twins: 0,
    } satisfies SceneUnion);
    const statuses: string[] = [];
    const files: string[] = [];
    const questions: string[] = [];
    const failures: unknown[] = [];
    const env: MergedExportEnvironment = {
      setStatus: (text) => statuses.push(text),
      setLoadingOverlay: () => {},
      downloadBytes: (_bytes, fileName) => {
        files.push(fileName);
      },
      wait: async () => {},
      confirm: (text) => {
        questions.push(text);
        return false;
      },
      reportMergeFailure: (error) => failures.push(error),
    };
    await expect(exportMergedScene(scene, 'Box', 1, env)).resolves.toBe(true);
    if (failure === null) {
      expect({ files, questions, statuses: statuses.at(-1) }).toEqual({
        files: ['Quillmoor3D_Box_Merged_Scene.stl'],
        questions: [],
        statuses: 'Exported 1 selected objects as one boolean-merged scene STL.',
      });
      return;
    }
    expect({ failures: failures.map(String), files, questions, statuses }).toEqual({
      failures: [failure],
      files: [],
      questions: [MERGE_CONFIRM_TEXT],
      statuses: [MERGE_STATUS_MESSAGE, MERGE_CANCELLED_MESSAGE],
    });
  });
});
