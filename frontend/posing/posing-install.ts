// Plugs posing (and the framing that its cards use) into the page shell and
// the model scene. Called once at start-up, before the viewport is wired.
import { frameBone, frameExportGroup } from '../scene/framing';
import { registerSceneHooks } from '../scene/scene-hooks';
import { registerShellOperations, registerShellState } from '../shell/shell-operations';
import { boneControlsByUuid, clearBoneControls, forgetBoneControls } from './bone-controls';
import { buildBonePanel, setAllBoneCardsOpen, updateBoneListText, updateSliderLabel } from './bone-panel';
import { applyPose, resetBoneControl } from './pose-application';

export function installPosing(): void {
  registerShellOperations({ updateSliderLabel, applyPose, resetBoneControl, setAllBoneCardsOpen, frameBone });
  registerShellState({ boneControlsByUuid: { get: () => boneControlsByUuid } });
  registerSceneHooks({
    buildBonePanel,
    updateBoneListText,
    forgetBoneControls: (uuids) => forgetBoneControls(uuids),
    clearBoneControls: () => clearBoneControls(),
    frameExportGroup,
  });
}
