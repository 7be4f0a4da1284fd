// Which element and event call which operation, attached once during the
// viewport set-up and kept for the life of the page.
//
// The handlers call the owners' operations through the `ControlOperations`
// that the page's start-up passes in, and ask them for their state at the time
// of each event. Controls with fixed markup are wired by id; the bone panel,
// the smart-pose list and the camera-view box by delegation on their
// container, so rebuilt content keeps working.
import { bonePanelHandlers } from './bone-panel-handlers';
import type { ControlOperations } from './control-operations';
import { applySmartPoseAnyway, saveThenApplySmartPose, toggleMoveAllBones } from './shell-actions';

type Handler = (event: Event, element: HTMLElement) => void;
type Wire = readonly [id: string, eventName: string, handler: Handler];

function openChooserOf(inputId: string): Handler {
  return () => document.getElementById(inputId)?.click();
}

/** A slider whose drag, from press to release, is one undo step. */
function gestureSlider(id: string, onInput: Handler, beginGesture: Handler, endGesture: Handler): Wire[] {
  return [
      [id, 'pointerdown', beginGesture],
      [id, 'focusin', beginGesture],
      [id, 'input', onInput],
      [id, 'change', endGesture],
  ];
}

/** A dialog closes on a click on its backdrop only, never on its card. */
function backdropCloses(id: string, close: () => void): Wire {
  return [id, 'click', (event, element) => {
    if (event.target === element) close();
  }];
}

/** Only events whose target is itself a range input (every slider of the bone panel). */
function onRangeInput(handler: Handler): Handler {
  return (event, element) => {
    const target = event.target;
    if (target instanceof HTMLInputElement && target.type === 'range') handler(event, element);
  };
}

/** The button carrying `attribute` that holds the event's target, inside the container. */
function buttonWithin(event: Event, container: HTMLElement, attribute: string): HTMLButtonElement | null {
  const target = event.target;
  if (!(target instanceof Element)) return null;
  const button = target.closest(`button[${attribute}]`);
  return button instanceof HTMLButtonElement && container.contains(button) ? button : null;
}

function wiresById(ops: ControlOperations): Wire[] {
  const beginGesture: Handler = () => ops.beginSliderGesture();
  const endGesture: Handler = () => ops.endSliderGesture();
  const bonePanel = bonePanelHandlers(ops);
  return [
    // Side panel
    ['loadOwnButton', 'click', openChooserOf('fileInput')],
    ['fileInput', 'change', (event) => ops.importChosenModelFile(event)],
    ['clearModelsButton', 'click', () => ops.clearAllModels()],
    ['fitButton', 'click', () => ops.centerModelGroup()],
    ['groundButton', 'click', () => ops.groundModelGroup()],
    ['resetPoseButton', 'click', () => ops.resetPose()],
    ['undoPoseButton', 'click', () => ops.undoPoseChange()],
    ['redoPoseButton', 'click', () => ops.redoPoseChange()],
    ['savePoseButton', 'click', () => ops.savePoseCheckpoint()],
    ['restorePoseButton', 'click', () => ops.restorePoseCheckpoint()],
    ['exportButton', 'click', () => ops.openExportDialog()],
    ['chooseBackgroundButton', 'click', openChooserOf('backgroundImageInput')],
    ['backgroundImageInput', 'change', (event) => ops.loadBackgroundImage(event)],
    ['removeBackgroundButton', 'click', () => ops.removeBackgroundImage()],
    ['chooseFloorButton', 'click', openChooserOf('floorImageInput')],
    ['floorImageInput', 'change', (event) => ops.loadFloorImage(event)],
    ['removeFloorButton', 'click', () => ops.removeFloorImage()],
    // Scenery: not part of the pose history.
    ['floorRepeat', 'input', () => ops.applyFloorRepeat()],
    ...gestureSlider('modelScale', () => ops.applySceneScale(), beginGesture, endGesture),
    ['openAllBonesButton', 'click', () => ops.setAllBoneCardsOpen(true)],
    ['closeAllBonesButton', 'click', () => ops.setAllBoneCardsOpen(false)],
    ['enableMoveAllBones', 'change', (_event, element) => {
      if (element instanceof HTMLInputElement) toggleMoveAllBones(element, ops);
    }],
    ...gestureSlider('customerSmartPosePreview', () => ops.applyPoseAmount(), beginGesture, endGesture),
    ['customerSmartPoseList', 'click', (event, list) => {
      const button = buttonWithin(event, list, 'data-customer-smart-pose-id');
      if (button) ops.chooseSmartPose(Number(button.getAttribute('data-customer-smart-pose-id')));
    }],
    ['clearCustomerSmartPoseButton', 'click', () => ops.clearSmartPose()],

    // Bone panel, delegated
    ['boneControls', 'pointerdown', onRangeInput(beginGesture)],
    ['boneControls', 'focusin', onRangeInput(beginGesture)],
    ['boneControls', 'change', onRangeInput(endGesture)],
    ['boneControls', 'input', bonePanel.input],
    ['boneControls', 'click', bonePanel.click],
    ['boneControls', 'dblclick', bonePanel.doubleClick],

    // Camera-view box, delegated
    ['viewGizmo', 'click', (event, box) => {
      const button = buttonWithin(event, box, 'data-view');
      if (button) ops.showCameraView(button.getAttribute('data-view') ?? '', button);
    }],

    // Export dialog
    ['confirmSeparateExportButton', 'click', () => {
      ops.closeExportDialog();
      void ops.runStlExport('separate');
    }],
    ['confirmCombinedExportButton', 'click', () => {
      ops.closeExportDialog();
      void ops.runStlExport('combined');
    }],
    ['confirmMergedExportButton', 'click', () => {
      ops.closeExportDialog();
      void ops.runStlExport('merged');
    }],
    ['cancelExportButton', 'click', () => ops.closeExportDialog()],
    backdropCloses('exportConfirmModal', () => ops.closeExportDialog()),

    // Smart-pose warning dialog
    ['saveThenApplySmartPoseButton', 'click', () => saveThenApplySmartPose(ops)],
    ['applySmartPoseAnywayButton', 'click', () => applySmartPoseAnyway(ops)],
    ['cancelSmartPoseWarningButton', 'click', () => ops.closeSmartPoseWarning()],
    backdropCloses('smartPoseWarningModal', () => ops.closeSmartPoseWarning()),
  ];
}

let wired = false;

/**
 * Attaches every handler of the page once: the controls by id and by delegation,
 * the viewport canvas, and the window's "keydown". Controls missing
 * from the markup are skipped and reported together on the console.
 */
export function wireControls(canvas: HTMLCanvasElement, ops: ControlOperations): void {
  if (wired) throw new Error('The page controls are already wired');
  wired = true;

  const missing = new Set<string>();
  for (const [id, eventName, handler] of wiresById(ops)) {
    const element = document.getElementById(id);
    if (!element) {
      missing.add(id);
      continue;
    }
    element.addEventListener(eventName, (event) => handler(event, element));
  }
  if (missing.size) console.error(`Quillmoor3D: controls missing from the page: ${[...missing].join(', ')}`);

  canvas.addEventListener('pointerdown', (event) => ops.handleCanvasPointerDown(event));
  canvas.addEventListener('pointerup', (event) => ops.handleCanvasPointerUp(event));
  canvas.addEventListener('pointercancel', () => ops.handleCanvasPointerCancel());

  window.addEventListener('keydown', (event) => ops.handleHistoryShortcut(event));
}
