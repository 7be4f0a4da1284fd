// Handles to the page elements that the front end keeps, looked up once at
// start-up. A handle whose element is missing (or is not of the kind the code
// needs) stays null.

type Kind = 'element' | 'input' | 'button';

const handleKinds = {
  // Viewport and shell
  status: 'element',
  loadingOverlay: 'element',
  loadingText: 'element',
  backgroundImageInput: 'input',
  floorImageInput: 'input',
  chooseBackgroundButton: 'button',
  removeBackgroundButton: 'button',
  chooseFloorButton: 'button',
  removeFloorButton: 'button',
  floorRepeatLine: 'element',
  floorRepeat: 'input',
  floorRepeatValue: 'element',
  // Model scene
  loadedFileName: 'element',
  exportObjectList: 'element',
  // Posing
  boneList: 'element',
  boneControls: 'element',
  selectedBoneName: 'element',
  enableMoveAllBones: 'input',
  // Pose history and smart poses
  undoPoseButton: 'button',
  redoPoseButton: 'button',
  savePoseButton: 'button',
  restorePoseButton: 'button',
  smartPosesPanel: 'element',
  activeSmartPoseModel: 'element',
  customerSmartPoseModelName: 'element',
  customerSmartPosePreview: 'input',
  customerSmartPosePreviewValue: 'element',
  customerSmartPoseList: 'element',
  clearCustomerSmartPoseButton: 'button',
  customerSmartPoseStatus: 'element',
  smartPoseWarningModal: 'element',
  pendingSmartPoseName: 'element',
  saveThenApplySmartPoseButton: 'button',
  applySmartPoseAnywayButton: 'button',
  cancelSmartPoseWarningButton: 'button',
  // STL export
  exportButton: 'button',
  exportConfirmModal: 'element',
  exportConfirmFiles: 'element',
  exportConfirmZipName: 'element',
  confirmSeparateExportButton: 'button',
  confirmCombinedExportButton: 'button',
  confirmMergedExportButton: 'button',
  cancelExportButton: 'button',
} as const satisfies Record<string, Kind>;

type HandleKinds = typeof handleKinds;
type ElementOfKind<K extends Kind> = K extends 'input'
  ? HTMLInputElement
  : K extends 'button'
    ? HTMLButtonElement
    : HTMLElement;

export type PageElementId = keyof HandleKinds;
export type PageElements = { [Id in PageElementId]: ElementOfKind<HandleKinds[Id]> | null };

/** The ids of the kept handles, in the order above. */
const pageElementIds = Object.keys(handleKinds) as PageElementId[];

/** The kept handles; filled in place by `lookUpPageElements`, so importers see the result. */
export const pageElements = Object.fromEntries(pageElementIds.map((id) => [id, null])) as PageElements;

function matchesKind(element: HTMLElement, kind: Kind): boolean {
  if (kind === 'input') return element instanceof HTMLInputElement;
  if (kind === 'button') return element instanceof HTMLButtonElement;
  return true;
}

/** Looks every kept handle up once; returns the ids that were not found. */
export function lookUpPageElements(doc: Document = document): PageElementId[] {
  const missing: PageElementId[] = [];
  for (const id of pageElementIds) {
    const element = doc.getElementById(id);
    const usable = element instanceof HTMLElement && matchesKind(element, handleKinds[id]) ? element : null;
    (pageElements as Record<PageElementId, HTMLElement | null>)[id] = usable;
    if (!usable) missing.push(id);
  }
  return missing;
}
