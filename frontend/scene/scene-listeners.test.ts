import { describe, expect, it } from 'vitest';
import { connectScene, sceneListeners, type SceneListeners } from './scene-listeners';

describe('the scene listeners', () => {
  it('are an error before the start-up connects them, and can be connected only once', () => {
    expect(() => sceneListeners()).toThrow('The model scene is not connected to posing, history and smart poses');
    const listeners = {} as SceneListeners;
    connectScene(listeners);
    expect(sceneListeners()).toBe(listeners);
    expect(() => connectScene({} as SceneListeners)).toThrow('The model scene is already connected');
    expect(sceneListeners()).toBe(listeners);
  });
});
