// Page start-up, and the one place where the subsystems are joined. The inline
// phone-notice script has already run; this module runs once the whole markup
// has been read. The subsystems are module-level singletons that own their
// state; a lower one that calls a higher one gets a typed object of exactly the
// operations it uses, built here from the owners' functions, so every call
// across folders can be read off this file. Steps run in this order, every one
// of them: a failure inside the viewport set-up (no WebGL, say) goes to the
// console and the later steps still run.
import { closeExportDialog, openExportDialog } from './export/export-dialog';
import { runStlExport } from './export/export-run';
import {
  beginGizmoDrag,
  beginSliderGesture,
  clearPoseHistory,
  endGizmoDrag,
  endSliderGesture,
  handleHistoryShortcut,
  recordHistoryStep,
  redoPoseChange,
  resetPose,
  restorePoseCheckpoint,
  savePoseCheckpoint,
  takePoseSnapshot,
  undoPoseChange,
  updateHistoryButtons,
} from './history/pose-history';
import { setUpLibraryOverlay, updateLibraryFolderBar } from './library/library-overlay';
import { clearBoneControls, forgetBoneControls, setBoneControlValue } from './posing/bone-controls';
import { setAllBoneCardsOpen, updateSliderLabel } from './posing/bone-panel';
import { handleCanvasPointerCancel, handleCanvasPointerDown, handleCanvasPointerUp } from './posing/click-picking';
import {
  attachGizmo,
  captureMoveGizmoChange,
  captureRotateGizmoChange,
  connectGizmos,
  currentGizmoMode,
  detachGizmo,
  isBoneMovable,
  rebuildBonePanel,
  refreshMoveControls,
  selectedBone,
  selectedGizmoButton,
  setGizmoDragging,
  setMoveAllEnabled,
  toggleBoneGizmo,
} from './posing/gizmos';
import { applyPose, resetBoneControl } from './posing/pose-application';
import { clearSceneNativeRigs, skinAllNativeRigs } from './rig/native-rig-registry';
import { sceneRigBones } from './rig/scene-rig';
import { frameBone } from './scene/framing';
import { importChosenModelFile, installQuillmoorAddQM3DText, loadModelFromPageLink } from './scene/model-import';
import { clearAllModels, deleteModel, resetModelSize, setModelSize } from './scene/model-records';
import { connectScene } from './scene/scene-listeners';
import { applySceneScale, centerModelGroup, groundModelGroup } from './scene/scene-placement';
import { currentModelGroup } from './scene/scene-state';
import type { ControlOperations } from './shell/control-operations';
import { wireControls } from './shell/control-wiring';
import { prepareLoadingSpinner, setUpLoadingSpinner } from './shell/loading-spinner';
import { lookUpPageElements, pageElements } from './shell/page-elements';
import {
  applyPoseAmount,
  applySmartPose,
  chooseSmartPose,
  clearSmartPose,
  closeSmartPoseWarning,
  pendingSmartPose,
  refreshSmartPosesPanel,
  showSmartPosesOf,
  smartPoseModelAdded,
  smartPoseModelRemoved,
  smartPosesAfterPoseReset,
  smartPosesCleared,
} from './smart-poses/smart-poses';
import {
  applyFloorRepeat,
  fitBackgroundImage,
  loadBackgroundImage,
  loadFloorImage,
  removeBackgroundImage,
  removeFloorImage,
} from './viewport/backdrops';
import { showCameraView, stepCameraAnimation } from './viewport/camera-views';
import { hookGizmos } from './viewport/gizmo-hooks';
import { startRenderLoop, whenFirstFrameShown } from './viewport/render-loop';
import { warmUpTextureUploads } from './viewport/texture-warm-up';
import { setUpViewport } from './viewport/viewport-setup';
import { followWindowSize } from './viewport/window-resize';

/** Everything the side panel, the dialogs, the camera-view box, the canvas and the keyboard reach. */
const controlOperations: ControlOperations = {
  // Model scene
  importChosenModelFile,
  clearAllModels,
  centerModelGroup,
  groundModelGroup,
  applySceneScale,
  setModelSize,
  resetModelSize,
  deleteModel,
  frameBone,
  sceneRigBones,
  // Posing
  updateSliderLabel,
  setBoneControlValue,
  applyPose,
  resetBoneControl,
  setAllBoneCardsOpen,
  isBoneMovable,
  toggleBoneGizmo,
  attachGizmo,
  setMoveAllEnabled,
  refreshMoveControls,
  selectedBone,
  selectedGizmoButton,
  gizmoMode: currentGizmoMode,
  handleCanvasPointerDown,
  handleCanvasPointerUp,
  handleCanvasPointerCancel,
  // Pose history; Reset Pose also clears the smart pose shown as applied.
  takePoseSnapshot,
  recordHistoryStep,
  beginSliderGesture,
  endSliderGesture,
  resetPose: () => {
    resetPose();
    smartPosesAfterPoseReset();
  },
  undoPoseChange,
  redoPoseChange,
  savePoseCheckpoint,
  restorePoseCheckpoint,
  handleHistoryShortcut,
  // Smart poses
  chooseSmartPose,
  applySmartPose,
  applyPoseAmount,
  clearSmartPose,
  closeSmartPoseWarning,
  pendingSmartPoseId: pendingSmartPose,
  // STL export
  openExportDialog,
  closeExportDialog,
  runStlExport,
  // Camera views and backdrops
  showCameraView,
  loadBackgroundImage,
  removeBackgroundImage,
  loadFloorImage,
  removeFloorImage,
  applyFloorRepeat,
};

function startPage(): void {
  // 1. The element handles, and the calls that the model scene and the gizmos
  //    make upwards when models come and go or a bone takes the gizmo.
  lookUpPageElements();
  setUpLoadingSpinner(pageElements.loadingOverlay);
  connectScene({
    clearPoseHistory,
    rebuildBonePanel,
    selectedBone,
    detachGizmo,
    forgetBoneControls,
    clearBoneControls,
    updateSliderLabel,
    smartPoseModelAdded,
    smartPoseModelRemoved,
    smartPosesCleared,
    refreshSmartPosesPanel,
  });
  connectGizmos({ gizmoBoneSelected: showSmartPosesOf });

  // 2. The viewport, its gizmos joined to posing and the history, every control
  //    wired, the history buttons set and the page link loaded; then the first
  //    frame at once, later frames on their own.
  try {
    const viewport = setUpViewport();
    hookGizmos(viewport, {
      setGizmoDragging,
      beginGizmoDrag,
      endGizmoDrag,
      captureRotateGizmoChange,
      captureMoveGizmoChange,
      modelGroup: currentModelGroup,
      skinAllNativeRigs,
    });
    wireControls(viewport.mainRenderer.domElement, controlOperations);
    followWindowSize(viewport.mainCamera, viewport.mainRenderer, fitBackgroundImage);
    updateHistoryButtons();
    void loadModelFromPageLink();
    startRenderLoop(stepCameraAnimation);
    whenFirstFrameShown(() => warmUpTextureUploads(viewport.mainRenderer));
    whenFirstFrameShown(prepareLoadingSpinner);
  } catch (error) {
    console.error('Quillmoor3D: the 3D viewport could not be set up.', error);
  }

  // 3. The list of native rigs, `sceneNativeRigs`, starts empty.
  clearSceneNativeRigs();
  // 4. The page-level entry `quillmoorAddQM3DText`, for the model library.
  installQuillmoorAddQM3DText();
  // 5. The library overlay. A missing overlay element stops only the library.
  try {
    setUpLibraryOverlay();
  } catch (error) {
    console.error('Quillmoor3D: the model library could not be set up.', error);
  }
  // 6. Last, the library's folder bar shows the remembered folder.
  updateLibraryFolderBar();
}

startPage();
