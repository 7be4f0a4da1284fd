import { describe, expect, it } from 'vitest';
import { addSelectedLabel, cardDisplayName, cardPathText, failureText, fileNameOfPath, folderBarText, modelCountText } from './library-texts';
import { matchesLibraryQuery, normalizeLibraryQuery } from './library-search';
import { thumbnailCacheKey } from './thumbnail-cache-key';

describe('card texts', () => {
  it.each([
    ['Robot.QM3D', 'Robot'],
    ['a.qm3d.qm3d', 'a.qm3d'],
    ['plain', 'plain'],
    ['.qm3d', ''],
    ['x.qm3dz', 'x.qm3dz'],
    ['<b>bold</b>.qm3d', '<b>bold</b>'],
  ])('name %j shows as %j', (name, shown) => {
    expect(cardDisplayName(name)).toBe(shown);
  });

  it('shows the relative path, or the full name when it is empty or missing', () => {
    expect(cardPathText({ name: 'a.qm3d', relative_path: 'sub/a.qm3d' })).toBe('sub/a.qm3d');
    expect(cardPathText({ name: 'a.qm3d', relative_path: '' })).toBe('a.qm3d');
    expect(cardPathText({ name: 'a.qm3d' } as { name: string; relative_path: string })).toBe('a.qm3d');
  });

  it('counts models and selections, and writes the folder bar', () => {
    expect([0, 1, 2].map(modelCountText)).toEqual(['0 models', '1 model', '2 models']);
    expect(addSelectedLabel(3)).toBe('Add Selected to Scene (3)');
    expect(folderBarText('')).toBe('No models folder selected.');
    expect(folderBarText('C:\\Models')).toBe('Models: C:\\Models');
  });

  it.each([
    ['C:\\Models\\sub/Knight.qm3d', 'Knight.qm3d'],
    ['/home/u/models\\odd\\b.qm3d', 'b.qm3d'],
    ['plain.qm3d', 'plain.qm3d'],
    ['/trailing/', ''],
  ])('file name of %j is %j', (path, name) => {
    expect(fileNameOfPath(path)).toBe(name);
  });

  it('shows host rejections unchanged and errors as type and message', () => {
    expect(failureText('Could not read model: denied')).toBe('Could not read model: denied');
    expect(failureText(new SyntaxError('Unexpected token'))).toBe('SyntaxError: Unexpected token');
    expect(failureText(Object.create(null))).toBe('[object Object]');
  });
});

describe('search filter', () => {
  const entry = { name: 'Knight.QM3D', relative_path: 'Heroes/Knight.QM3D' };
  it.each([
    ['', true],
    ['  kNiGhT  ', true],
    ['qm3d', true],
    ['qm3d her', true], // across the name's end, the blank and the path's start
    ['heroes/k', true],
    ['dragon', false],
    ['knight  heroes', false],
  ])('query %j matches: %s', (text, shown) => {
    expect(matchesLibraryQuery(entry, normalizeLibraryQuery(text))).toBe(shown);
  });

  it('lower-cases beyond ASCII and trims Unicode white space', () => {
    expect(matchesLibraryQuery({ name: 'ÜBER.qm3d', relative_path: '' }, normalizeLibraryQuery('\u00a0über\n'))).toBe(true);
  });
});

describe('thumbnail cache key', () => {
  it.each([
    [{ path: 'C:\\M\\A.qm3d', modified: 1_700_000_000, size: 42 }, 'C:\\M\\A.qm3d|1700000000|42'],
    [{ path: '/m/a|b.qm3d', modified: 0, size: 0 }, '/m/a|b.qm3d|0|0'],
    [{ path: '/m/big.qm3d', modified: 1e21, size: 2 ** 53 + 2 }, '/m/big.qm3d|1000000000000000000000|9007199254740994'],
  ])('%j gives %j', (entry, key) => {
    expect(thumbnailCacheKey(entry)).toBe(key);
  });
});
