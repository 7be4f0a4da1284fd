// Page start-up. The inline phone-notice script has already run; this module runs
// once the whole markup has been read. Steps run in this order, every one of them:
// a failure inside the viewport set-up (no WebGL, say) goes to the console and the
// later steps still run.
import { installExport } from './export/export-install';
import { installHistory } from './history/history-install';
import { installPosing } from './posing/posing-install';
import { installQuillmoorAddQM3DText } from './scene/model-import';
import { clearSceneNativeRigs } from './scene/native-rig-registry';
import { installScene } from './scene/scene-install';
import { lookUpPageElements } from './viewport/page-elements';
import { renderLoop } from './viewport/render-loop';
import { setUpViewport } from './viewport/viewport-setup';

function startPage(): void {
  // 1. Module-level state and the element handles. Each subsystem that the shell
  //    calls registers its operations and state here, before the set-up wires
  //    the page (registerShellOperations / registerShellState, see
  //    viewport/shell-operations.ts).
  // [subsystem registrations go here]
  installScene();
  installExport();
  installPosing();
  installHistory();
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
  // 5. [the library overlay is set up here: `setUpLibraryOverlay`]
  // 6. [last: `updateLibraryFolderBar` writes the overlay's folder bar]
}

startPage();
