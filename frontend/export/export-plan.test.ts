import { describe, expect, it } from 'vitest';
import {
  NO_MODEL_MESSAGE,
  NOTHING_SELECTED_MESSAGE,
  checkExportSelection,
  combinedExportMessage,
  downloadSummary,
  plannedFileList,
  zipExportMessage,
} from './export-plan';

interface TestGroup {
  name: string;
  exportLabel?: string;
  selected?: boolean;
  visible?: boolean;
  meshes: never[];
}

const group = (name: string, exportLabel: string | undefined, selected: boolean | undefined, visible = true): TestGroup =>
  ({ name, exportLabel, selected, visible, meshes: [] });

const knight = group('Character', 'Knight', true);
const sword = group('Sword', 'Knight_Sword', false);
const shield = group('Knight', 'Knight_Knight', true, false);
const unowned = group('Loose Mesh', undefined, undefined);

describe('checkExportSelection', () => {
  it.each([
    ['no model group, even with ticked groups', null, [knight], NO_MODEL_MESSAGE],
    ['a model group without groups', {}, [], NOTHING_SELECTED_MESSAGE],
    ['every Export box unticked, and groups without a model', {}, [sword, unowned], NOTHING_SELECTED_MESSAGE],
  ])('stops with a message: %s', (_case, modelGroup, exportGroups, message) => {
    expect(checkExportSelection({ modelGroup, exportGroups })).toEqual({ ok: false, message });
  });

  it('takes the ticked groups in list order, hidden ones included', () => {
    const selection = checkExportSelection({ modelGroup: {}, exportGroups: [sword, shield, unowned, knight] });
    expect(selection).toEqual({ ok: true, selected: [shield, knight] });
  });
});

describe('dialog texts', () => {
  it('lists one "✓ " line per ticked group with its planned STL name', () => {
    expect(plannedFileList([knight, sword, shield], 'Knight')).toBe(
      [
        '✓ Quillmoor3D_Knight_Knight.stl',
        '✓ Quillmoor3D_Knight_Knight_Sword.stl',
        '✓ Quillmoor3D_Knight_Knight_Knight.stl',
      ].join('\n'),
    );
  });

  it('names labels through the file-name rules, repeated names as they stand', () => {
    const lines = plannedFileList(
      [group('Fox Body', '', true), group('', '', true), group('x', 'Mr. Fox — Hat', true), group('x', 'Mr_ Fox _ Hat', true)],
      'Quillmoor3D_Scene',
    ).split('\n');
    expect(lines).toEqual([
      '✓ Quillmoor3D_Quillmoor3D_Scene_Fox_Body.stl',
      '✓ Quillmoor3D_Quillmoor3D_Scene_Object.stl',
      '✓ Quillmoor3D_Quillmoor3D_Scene_Mr__Fox___Hat.stl',
      '✓ Quillmoor3D_Quillmoor3D_Scene_Mr__Fox___Hat.stl',
    ]);
  });

  it.each([
    [1, 'Either option will download one STL file.'],
    [
      3,
      'Export Separate Models creates a ZIP with 3 STL files. Export Scene STL is the fast option that keeps the arranged shells in one file.' +
        ' Create Printable Scene attempts a true boolean union where touching meshes overlap.',
    ],
  ])('summarises %i ticked group(s)', (count, text) => {
    expect(downloadSummary(count)).toBe(text);
  });
});

describe('run messages', () => {
  it.each([
    [combinedExportMessage(1), 'Exported 1 selected object together as one arranged scene STL.'],
    [combinedExportMessage(2), 'Exported 2 selected objects together as one arranged scene STL.'],
    [zipExportMessage(3), 'Exported 3 selected objects as separate STL files inside one ZIP.'],
  ])('%s', (message, text) => {
    expect(message).toBe(text);
  });
});
