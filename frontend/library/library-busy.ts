// The overlay's busy text. An add and a scan may run at once; the add's text wins.
import { libraryState } from './library-state';
import { ADDING_MODELS_TEXT, BUILDING_THUMBNAILS_TEXT } from './library-texts';

export function updateLibraryBusyText(): void {
  const state = libraryState();
  state.elements.busy.textContent = state.adding ? ADDING_MODELS_TEXT : state.scanning ? BUILDING_THUMBNAILS_TEXT : '';
}
