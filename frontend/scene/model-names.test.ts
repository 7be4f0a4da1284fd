import { describe, expect, it } from 'vitest';
import { exportBaseNameFor, loadedModelsText, makeUniqueDisplayName, prettifyFileName, removedStatus } from './model-names';

describe('prettifyFileName', () => {
  it.each([
    ['robot_walk.glb', 'Robot Walk'],
    ['Robot-Walk.fbx', 'Robot Walk'],
    ['robot walk.qm3d', 'Robot Walk'],
    ['MyRobot2Go.gltf', 'My Robot2 Go'],
    ['Hero.GLB', 'Hero'],
    ['.glb', 'Model'],
    ['', 'Model'],
    [null, 'Model'],
    ['knight.v2.glb', 'Knight V2'],
    ['  big__old---ship.FBX', 'Big Old Ship'],
    // Only one trailing model ending goes.
    ['twice.glb.glb', 'Twice Glb'],
    ['HTTPServer.obj', 'Httpserver Obj'],
  ])('%s gives %s', (fileName, expected) => {
    expect(prettifyFileName(fileName)).toBe(expected);
  });
});

describe('makeUniqueDisplayName', () => {
  it('numbers a name taken without regard to letter case, from 2 on', () => {
    expect(makeUniqueDisplayName('robot_walk.glb', [])).toBe('Robot Walk');
    expect(makeUniqueDisplayName('Robot-Walk.fbx', ['Robot Walk'])).toBe('Robot Walk 2');
    expect(makeUniqueDisplayName('Hero.glb', ['hero', 'HERO 2'])).toBe('Hero 3');
  });

  it('frees the name of a removed model again', () => {
    // robot_walk.glb and Robot-Walk.fbx loaded, the first removed, then robot walk.qm3d.
    expect(makeUniqueDisplayName('robot walk.qm3d', ['Robot Walk 2'])).toBe('Robot Walk');
  });

  it('fills the first free number', () => {
    expect(makeUniqueDisplayName('a.glb', ['A', 'A 3'])).toBe('A 2');
  });
});

describe('scene texts of the model list', () => {
  it('lists the loaded models, or says none is loaded', () => {
    expect(loadedModelsText([])).toBe('Loaded:\nNo model loaded.');
    expect(loadedModelsText(['Knight', 'Fixture Figure'])).toBe('Loaded models (2):\n1. Knight\n2. Fixture Figure');
  });

  it('names the export after the only model, else after the scene', () => {
    expect(exportBaseNameFor([])).toBe('scene.glb');
    expect(exportBaseNameFor(['Knight.glb'])).toBe('Knight.glb');
    expect(exportBaseNameFor(['Knight.glb', 'figure.qm3d'])).toBe('Quillmoor3D_Scene.glb');
  });

  it('words the remove status in singular and plural', () => {
    expect(removedStatus('Knight', 1)).toBe('Removed: Knight. 1 model remains in the scene.');
    expect(removedStatus('Knight', 2)).toBe('Removed: Knight. 2 models remain in the scene.');
  });
});
