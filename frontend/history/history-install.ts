// Plugs the pose history into the page shell and the model scene. Called once
// at start-up, before the viewport is wired.
import { registerSceneHooks } from '../scene/scene-hooks';
import { registerShellOperations, registerShellState } from '../shell/shell-operations';
import {
  beginSliderGesture,
  clearPoseHistory,
  endSliderGesture,
  gizmoDragSnapshotCell,
  handleHistoryShortcut,
  recordHistoryStep,
  redoPoseChange,
  resetPose,
  restorePoseCheckpoint,
  savePoseCheckpoint,
  takePoseSnapshot,
  undoPoseChange,
  updateHistoryButtons,
} from './pose-history';

export function installHistory(): void {
  registerShellOperations({
    takePoseSnapshot,
    recordHistoryStep,
    beginSliderGesture,
    endSliderGesture,
    resetPose,
    undoPoseChange,
    redoPoseChange,
    savePoseCheckpoint,
    restorePoseCheckpoint,
    updateHistoryButtons,
    handleHistoryShortcut,
  });
  registerShellState({ gizmoDragSnapshot: gizmoDragSnapshotCell });
  registerSceneHooks({ clearPoseHistory: (clearCheckpoint) => clearPoseHistory(clearCheckpoint === true) });
}
