// The side-panel texts that the model scene writes: the loaded-models text,
// the "Loading:" texts of an import, the Scene Zoom / Size slider and the
// panel texts of an empty scene.
import { pageElements } from '../shell/page-elements';
import { pageOnScreen } from '../shell/page-on-screen';
import { setLoadingOverlay, setStatus, showLoading } from '../shell/status';
import { loadedModelsText } from './model-names';
import { showEmptySceneList } from './object-list';
import { sceneState } from './scene-state';

const EMPTY_BONE_PANEL_TEXT = 'Add a GLB and each useful bone will receive controls here.';
const EMPTY_BONE_LIST_TEXT = 'No model loaded yet.';

/** Rewrites #loadedFileName from the loaded models. */
export function updateLoadedModelsText(): void {
  const element = pageElements.loadedFileName;
  if (element) element.textContent = loadedModelsText(sceneState.modelRecords.map((record) => record.displayName));
}

/**
 * The texts while a chosen file or a link loads. Resolves once they and the
 * overlay are on the screen: the parse that follows holds the page's thread.
 */
export function showModelLoading(fileName: string): Promise<void> {
  const element = pageElements.loadedFileName;
  if (element) element.textContent = `Loading:\n${fileName}`;
  showLoading(`Loading: ${fileName}`, `Loading: ${fileName}`);
  return pageOnScreen();
}

/** After a failed import: the overlay goes, the list of loaded models comes back, the status tells why. */
export function showImportFailure(status: string): void {
  setLoadingOverlay(false);
  updateLoadedModelsText();
  setStatus(status);
}

/** Sets the Scene Zoom / Size slider. */
export function setSceneScaleSlider(value: number | string): void {
  const slider = document.getElementById('modelScale');
  if (slider instanceof HTMLInputElement) slider.value = String(value);
}

/** The bone panel, bone list, object list, slider and smart-pose panel of an empty scene. */
export function writeEmptySceneTexts(): void {
  const boneControls = pageElements.boneControls;
  if (boneControls) {
    const paragraph = document.createElement('p');
    paragraph.className = 'small';
    paragraph.textContent = EMPTY_BONE_PANEL_TEXT;
    boneControls.replaceChildren(paragraph);
  }
  if (pageElements.boneList) pageElements.boneList.textContent = EMPTY_BONE_LIST_TEXT;
  showEmptySceneList();
  setSceneScaleSlider('1');
  if (pageElements.smartPosesPanel) pageElements.smartPosesPanel.style.display = 'none';
}
