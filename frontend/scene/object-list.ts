// The Export Objects list: one row per export group with its Show box, its
// Export box and its name; double-clicking the name frames the group.
import { pageElements } from '../shell/page-elements';
import type { ExportGroup } from './model-types';
import { exportGroupLabel } from './export-groups';
import { setExportGroupVisible } from './export-group-visibility';
import { frameExportGroup } from './framing';
import { sceneState } from './scene-state';

const NO_GROUPS_TEXT = 'No exportable mesh objects were detected.';
const EMPTY_SCENE_LIST_TEXT = 'Add one or more GLB/FBX/QM3D models to detect characters and accessories.';

function smallSpan(text: string): HTMLSpanElement {
  const span = document.createElement('span');
  span.className = 'small';
  span.textContent = text;
  return span;
}

function checkbox(checked: boolean, title: string, label: string): HTMLInputElement {
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = checked;
  box.title = title;
  box.setAttribute('aria-label', label);
  return box;
}

function renderRow(group: ExportGroup, index: number): HTMLLabelElement {
  const name = exportGroupLabel(group);
  const row = document.createElement('label');
  row.className = 'export-object-row';

  const show = checkbox(group.visible !== false, 'Show or hide this object in the scene', `Show ${name} in the scene`);
  show.className = 'visibility-toggle';
  show.addEventListener('change', () => setExportGroupVisible(group, show.checked));

  const exportBox = checkbox(group.selected === true, 'Include this object in the STL export', `Export ${name}`);
  exportBox.setAttribute('data-export-group-index', String(index));
  exportBox.addEventListener('change', () => {
    group.selected = exportBox.checked;
  });

  const title = document.createElement('span');
  title.textContent = name;
  title.title = 'Double-click to frame this object';
  title.addEventListener('dblclick', (event) => {
    event.preventDefault();
    frameExportGroup(group);
  });

  row.append(show, exportBox, title);
  return row;
}

/** Renders the list from `exportGroups`; nothing happens without #exportObjectList. */
export function renderExportObjectList(): void {
  const list = pageElements.exportObjectList;
  if (!list) return;
  list.replaceChildren();
  const groups = sceneState.exportGroups;
  if (groups.length === 0) {
    list.append(smallSpan(NO_GROUPS_TEXT));
    return;
  }
  const header = document.createElement('div');
  header.className = 'export-object-header';
  for (const text of ['Show', 'Export', 'Object']) {
    const cell = document.createElement('span');
    cell.textContent = text;
    header.append(cell);
  }
  list.append(header, ...groups.map(renderRow));
}

/** The list's text for an empty scene (page start and Clear All). */
export function showEmptySceneList(): void {
  pageElements.exportObjectList?.replaceChildren(smallSpan(EMPTY_SCENE_LIST_TEXT));
}
