// Plugs the smart poses into the page shell and the model scene. Called once
// at start-up, before the viewport is wired.
import { registerSceneHooks, registerSceneHookState } from '../scene/scene-hooks';
import { registerShellOperations, registerShellState } from '../shell/shell-operations';
import {
  applyPoseAmount,
  applySmartPose,
  chooseSmartPose,
  clearSmartPose,
  closeSmartPoseWarning,
  refreshSmartPosesPanel,
  showActiveSmartPoseModel,
  smartPoseState,
} from './smart-poses';

export function installSmartPoses(): void {
  registerShellOperations({ chooseSmartPose, applySmartPose, applyPoseAmount, clearSmartPose, closeSmartPoseWarning });
  registerShellState({ pendingSmartPoseId: smartPoseState.pendingSmartPoseId });
  registerSceneHooks({ refreshSmartPosesPanel, showActiveSmartPoseModel: (record) => showActiveSmartPoseModel(record) });
  registerSceneHookState({
    activeSmartPoseModelId: smartPoseState.activeSmartPoseModelId,
    selectedSmartPoseId: smartPoseState.selectedSmartPoseId,
  });
}
