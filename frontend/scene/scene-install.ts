// Plugs the model scene into the page shell: the operations that the control
// wiring and the start-up call, and the state the shell reads.
import { registerShellOperations, registerShellState } from '../shell/shell-operations';
import { importChosenModelFile, loadModelFromPageLink } from './model-import';
import { clearAllModels, deleteModel, resetModelSize, setModelSize } from './model-records';
import { skinAllNativeRigs } from '../rig/native-rig-registry';
import { applySceneScale, centerModelGroup, groundModelGroup } from './scene-placement';
import { sceneRig } from '../rig/scene-rig';
import { sceneState } from './scene-state';

/** Registers the scene's shell operations and state; once, before the viewport set-up. */
export function installScene(): void {
  registerShellOperations({
    importChosenModelFile,
    loadModelFromPageLink,
    clearAllModels,
    centerModelGroup,
    groundModelGroup,
    applySceneScale,
    setModelSize,
    resetModelSize,
    deleteModel,
    skinAllNativeRigs,
  });
  registerShellState({
    sceneRig: { get: () => sceneRig },
    modelGroup: { get: () => sceneState.modelGroup },
  });
}
