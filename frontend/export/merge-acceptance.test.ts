import { describe, expect, it } from 'vitest';
import { judgeMergedResult, judgeMergedVolume, mergedExportMessage, mergedSceneExportName, type MeshFacts } from './merge-acceptance';

const facts = (triangles: number, extent: [number, number, number], hasPositions = true): MeshFacts => ({
  hasPositions,
  triangles,
  extent,
});
const sources = facts(1000, [100, 200, 300]);

describe('judgeMergedResult', () => {
  it.each([
    ['a result at the limits', sources, facts(550, [72, 144, 216]), null],
    ['a larger result', sources, facts(4000, [100, 200, 300]), null],
    ['no result', sources, null, 'The boolean operation produced no geometry.'],
    ['a result without triangles', sources, facts(0, [0, 0, 0]), 'The boolean operation produced no geometry.'],
    ['a result without positions', sources, facts(0, [0, 0, 0], false), 'Boolean result rejected: missing geometry data'],
    ['a source without positions', facts(12, [1, 1, 1], false), facts(12, [1, 1, 1]), 'Boolean result rejected: missing geometry data'],
    ['sources without triangles', facts(0, [0, 0, 0]), facts(12, [1, 1, 1]), 'Boolean result rejected: empty source or result'],
    ['a result short on one axis', sources, facts(1000, [100, 143.9, 300]),
      'Boolean result rejected: the merged result lost a major part of the model bounds'],
    ['flat sources on one axis', facts(1000, [100, 1e-10, 300]), facts(1000, [100, 0, 300]), null],
    ['an axis just over flat', facts(1000, [100, 2e-9, 300]), facts(1000, [100, 1e-9, 300]),
      'Boolean result rejected: the merged result lost a major part of the model bounds'],
    ['a result short on triangles', sources, facts(549, [100, 200, 300]),
      'Boolean result rejected: only 54.9% of source triangles remained'],
    ['a third of the triangles', facts(3, [1, 1, 1]), facts(1, [1, 1, 1]),
      'Boolean result rejected: only 33.3% of source triangles remained'],
    ['a result that fails both rules: the bounds are named', sources, facts(10, [1, 1, 1]),
      'Boolean result rejected: the merged result lost a major part of the model bounds'],
  ] as const)('%s', (_case, source, result, reason) => {
    expect(judgeMergedResult(source, result)).toEqual(reason === null ? { kept: true } : { kept: false, reason });
  });
});

describe('judgeMergedVolume', () => {
  /** Inputs whose least volume is their whole volume. */
  const whole = (...volumes: number[]) => volumes.map((volume) => ({ volume, least: volume }));
  it.each([
    ['two overlapping inputs', whole(8, 8), 15, null],
    ['an input wholly inside another: the largest alone', whole(64, 1), 64, null],
    ['inputs apart: their sum', whole(1, 1), 2, null],
    ['rounding under the largest', whole(1e9, 1), 1e9 * (1 - 0.5e-4), null],
    ['rounding over the sum', whole(1e9, 1e9), 2e9 * (1 + 0.5e-4), null],
    ['an input with a cavity, at its least', [{ volume: 63, least: 63 }], 63, null],
    ['a solid wound inward', whole(1e9), -1e9, 'Boolean result rejected: the merged solid encloses no space (volume -1.00000e+9)'],
    ['nothing enclosed', whole(1, 1), 0, 'Boolean result rejected: the merged solid encloses no space (volume 0.00000)'],
    ['no volume to read', whole(1, 1), NaN, 'Boolean result rejected: the merged solid encloses no space (volume NaN)'],
    ['less than the largest input', whole(1, 64), 64 * (1 - 2e-4),
      'Boolean result rejected: the merged volume 63.9872 is less than the 64.0000 that scene geometry 2 surely holds'],
    // The input's own solid lost the same space: only its least volume tells.
    ['as small as an input that lost space to a cavity that was not proven inside', [{ volume: 1.117e9, least: 1.333e9 }], 1.117e9,
      'Boolean result rejected: the merged volume 1.11700e+9 is less than the 1.33300e+9 that scene geometry 1 surely holds'],
    ['more than the inputs together', whole(1e9, 1e9), 2e9 * (1 + 2e-4),
      'Boolean result rejected: the merged volume 2.00040e+9 is more than the inputs\' sum 2.00000e+9'],
  ])('%s', (_case, inputs, volume, reason) => {
    expect(judgeMergedVolume(inputs, volume)).toEqual(reason === null ? { kept: true } : { kept: false, reason });
  });
});

describe('merged export texts', () => {
  it.each([
    [1, 'Exported 1 selected objects as one boolean-merged scene STL.'],
    [3, 'Exported 3 selected objects as one boolean-merged scene STL.'],
  ])('%i object(s): %s', (count, message) => {
    expect(mergedExportMessage(count)).toBe(message);
  });

  it('names the file after the export base', () => {
    expect(mergedSceneExportName('Quillmoor3D_Scene')).toBe('Quillmoor3D_Quillmoor3D_Scene_Merged_Scene');
  });
});
