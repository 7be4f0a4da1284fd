// The library's selection and search over the cards of the current scan.
import { libraryState } from './library-state';
import { matchesLibraryQuery, normalizeLibraryQuery } from './library-search';
import { addSelectedLabel } from './library-texts';
import type { LibraryCard } from './library-types';

/** Shows the selection on every card, hidden ones included, and on the Add Selected button. */
export function refreshLibrarySelection(): void {
  const state = libraryState();
  for (const card of state.libraryCards) {
    const selected = state.selectedModelPaths.has(card.file.path);
    card.check.checked = selected;
    card.el.classList.toggle('checked', selected);
  }
  state.elements.add.disabled = state.selectedModelPaths.size === 0 || state.adding;
  state.elements.add.textContent = addSelectedLabel(state.selectedModelPaths.size);
}

/** Shows the cards whose name and path contain the search text, hides the others. */
export function applyLibrarySearch(): void {
  const state = libraryState();
  const query = normalizeLibraryQuery(state.elements.search.value);
  for (const card of state.libraryCards) {
    card.el.style.display = matchesLibraryQuery(card.file, query) ? '' : 'none';
  }
}

function isShown(card: LibraryCard): boolean {
  return card.el.style.display !== 'none';
}

/** Adds every shown card's path; paths already selected keep their place. */
export function selectAllShownCards(): void {
  const state = libraryState();
  for (const card of state.libraryCards) {
    if (isShown(card)) state.selectedModelPaths.add(card.file.path);
  }
  refreshLibrarySelection();
}

export function clearLibrarySelection(): void {
  libraryState().selectedModelPaths.clear();
  refreshLibrarySelection();
}

/** A card's checkbox changed: its path enters or leaves the selection. */
export function onCardCheckChange(card: LibraryCard): void {
  const selection = libraryState().selectedModelPaths;
  if (card.check.checked) selection.add(card.file.path);
  else selection.delete(card.file.path);
  refreshLibrarySelection();
}

/** A click anywhere on a card but its checkbox turns the checkbox over. */
export function onCardClick(card: LibraryCard, event: Event): void {
  if (event.target === card.check) return;
  card.check.checked = !card.check.checked;
  onCardCheckChange(card);
}
