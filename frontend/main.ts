// Page start-up. The inline phone-notice script has already run; this module runs
// once the whole markup has been read. Steps run in this order, every one of them:
// a failure inside the viewport set-up (no WebGL, say) goes to the console and the
// later steps still run.
import { installExport } from './export/export-install';
import { installHistory } from './history/history-install';
import { setUpLibraryOverlay, updateLibraryFolderBar } from './library/library-overlay';
import { installGizmos } from './posing/gizmo-install';
import { installSmartPoses } from './smart-poses/smart-poses-install';
import { installPosing } from './posing/posing-install';
import { installQuillmoorAddQM3DText } from './scene/model-import';
import { clearSceneNativeRigs } from './rig/native-rig-registry';
import { installScene } from './scene/scene-install';
import { installBackdrops } from './viewport/backdrops';
import { installCameraViews } from './viewport/camera-views';
import { lookUpPageElements } from './shell/page-elements';
import { renderLoop } from './viewport/render-loop';
import { setUpViewport } from './viewport/viewport-setup';

function startPage(): void {
  // 1. Module-level state and the element handles. Each subsystem that the shell
  //    calls registers its operations and state here, before the set-up wires
  //    the page (registerShellOperations / registerShellState, see
  //    shell/shell-operations.ts).
  // [subsystem registrations go here]
  installScene();
  installExport();
  installPosing();
  installGizmos();
  installHistory();
  installCameraViews();
  installBackdrops();
  installSmartPoses();
  lookUpPageElements();

  // 2. The viewport, then the first frame at once; later frames follow on their own.
  try {
    setUpViewport();
    renderLoop();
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
