import { describe, expect, it } from 'vitest';
import {
  computeExportBase,
  distinctEntryNames,
  exportObjectLabel,
  objectExportName,
  sanitizeExportName,
  sceneExportName,
  stlFileName,
  zipFileName,
} from './export-names';

describe('sanitizeExportName', () => {
  it.each([
    ['Fox_Rig-2', 'Fox_Rig-2'],
    ['Fox Rig', 'Fox_Rig'],
    ['my.model', 'my_model'],
    ['Café', 'Caf_'],
    ['Knight — Sword', 'Knight___Sword'],
    ['a🦊b', 'a__b'],
    ['a/b\\c:d', 'a_b_c_d'],
    ['  ', '__'],
    ['', ''],
  ])('%j becomes %j, one "_" per UTF-16 code unit', (text, expected) => {
    expect(sanitizeExportName(text)).toBe(expected);
    expect(sanitizeExportName(text)).toHaveLength(text.length);
  });
});

describe('computeExportBase', () => {
  const one = (exportBaseName: string) => ({ modelRecords: [{}], exportBaseName });
  it.each([
    { source: one('Fox Rig.GLB'), base: 'Fox_Rig' },
    { source: one('my.model.qm3d'), base: 'my_model' },
    { source: one('robot.gltf'), base: 'robot' },
    { source: one('Robot.Fbx'), base: 'Robot' },
    { source: one('scan.fbx.glb'), base: 'scan_fbx' },
    { source: one('figure.obj'), base: 'figure_obj' },
    { source: one('figure.glbx'), base: 'figure_glbx' },
    { source: one('.glb'), base: '' },
    { source: { modelRecords: [], exportBaseName: 'scene.glb' }, base: 'scene' },
    { source: { modelRecords: [{}, {}], exportBaseName: 'Fox.glb' }, base: 'Quillmoor3D_Scene' },
    { source: { modelRecords: [{}, {}, {}], exportBaseName: 'Quillmoor3D_Scene.glb' }, base: 'Quillmoor3D_Scene' },
  ])('$source.exportBaseName with $source.modelRecords.length model(s) gives "$base"', ({ source, base }) => {
    expect(computeExportBase(source)).toBe(base);
  });
});

describe('exportObjectLabel', () => {
  it.each([
    { group: { exportLabel: 'Knight_Sword', name: 'Sword' }, label: 'Knight_Sword' },
    { group: { exportLabel: 'Robot Walk 2', name: 'Character' }, label: 'Robot_Walk_2' },
    { group: { exportLabel: '', name: 'Sword' }, label: 'Sword' },
    { group: { name: 'Unrigged Object' }, label: 'Unrigged_Object' },
    { group: { exportLabel: '', name: '' }, label: 'Object' },
  ])('$group gives "$label"', ({ group, label }) => {
    expect(exportObjectLabel(group)).toBe(label);
  });
});

describe('export file names', () => {
  it('names one object, the whole scene and the ZIP from the base', () => {
    expect(stlFileName(objectExportName('Fox', 'Fox'))).toBe('Quillmoor3D_Fox_Fox.stl');
    expect(stlFileName(sceneExportName('Fox_Rig'))).toBe('Quillmoor3D_Fox_Rig_Complete_Scene.stl');
    expect(zipFileName('Fox_Rig')).toBe('Quillmoor3D_Fox_Rig_Selected_STLs.zip');
  });

  it('puts "Quillmoor3D" twice into the names of a scene of several models', () => {
    const base = computeExportBase({ modelRecords: [{}, {}], exportBaseName: 'Quillmoor3D_Scene.glb' });
    expect(zipFileName(base)).toBe('Quillmoor3D_Quillmoor3D_Scene_Selected_STLs.zip');
    expect(stlFileName(sceneExportName(base))).toBe('Quillmoor3D_Quillmoor3D_Scene_Complete_Scene.stl');
  });
});

describe('distinctEntryNames', () => {
  it.each([
    { names: ['a.stl', 'b.stl'], distinct: ['a.stl', 'b.stl'] },
    { names: ['a.stl', 'a.stl', 'a.stl'], distinct: ['a.stl', 'a_2.stl', 'a_3.stl'] },
    { names: ['Knight.stl', 'knight.stl'], distinct: ['Knight.stl', 'knight_2.stl'] },
    { names: ['a_2.stl', 'a.stl', 'a.stl'], distinct: ['a_2.stl', 'a.stl', 'a_3.stl'] },
    { names: ['a.stl', 'a.stl', 'a_2.stl'], distinct: ['a.stl', 'a_2.stl', 'a_2_2.stl'] },
    { names: ['a.STL', 'a.STL'], distinct: ['a.STL', 'a_2.STL'] },
    { names: ['a', 'a'], distinct: ['a', 'a_2.stl'] },
  ])('$names become $distinct', ({ names, distinct }) => {
    expect(distinctEntryNames(names)).toEqual(distinct);
  });
});
