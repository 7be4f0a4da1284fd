// The library scan: lists the models folder through the host and fills the
// grid with one card per entry, one entry at a time, each card's thumbnail
// from the cache or rendered from the file.
import { callHost } from './host-bridge';
import { libraryState, type LibraryState } from './library-state';
import { applyLibrarySearch, onCardCheckChange, onCardClick, refreshLibrarySelection } from './library-selection';
import {
  LOADING_THUMBNAIL_TEXT,
  NO_MODELS_FOUND_TEXT,
  PREVIEW_UNAVAILABLE_TEXT,
  SELECT_MODEL_TITLE,
  cardDisplayName,
  cardPathText,
  failureText,
  modelCountText,
} from './library-texts';
import type { LibraryCard, ModelEntry } from './library-types';
import { getCachedThumbnail, putCachedThumbnail } from './thumbnail-cache';
import { thumbnailCacheKey } from './thumbnail-cache-key';
import { renderModelThumbnail } from './thumbnail-renderer';
import { updateLibraryBusyText } from './library-busy';

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

/** The card of one entry, with its selection handlers; not yet in the document. */
export function createLibraryCard(file: ModelEntry): LibraryCard {
  const el = element('article', 'qmLibCard');
  const check = element('input', 'qmLibCheck');
  check.type = 'checkbox';
  check.title = SELECT_MODEL_TITLE;
  const holder = element('div', 'qmLibBad', LOADING_THUMBNAIL_TEXT);
  const meta = element('div', 'qmLibMeta');
  meta.append(element('div', 'qmLibName', cardDisplayName(file.name)), element('div', 'qmLibPath', cardPathText(file)));
  el.append(check, holder, meta);
  const card: LibraryCard = { el, check, holder, file };
  check.addEventListener('change', () => onCardCheckChange(card));
  el.addEventListener('click', (event) => onCardClick(card, event));
  return card;
}

/** Puts the thumbnail image in place of the card's placeholder. */
export function showCardThumbnail(card: LibraryCard, dataUrl: string): void {
  const image = element('img', 'qmLibThumb');
  image.src = dataUrl;
  image.alt = card.file.name;
  card.holder.replaceWith(image);
  card.holder = image;
}

const nextTurn = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

async function thumbnailOf(state: LibraryState, file: ModelEntry, key: string): Promise<string> {
  const cached = await getCachedThumbnail(key);
  if (cached) return cached;
  const text = await callHost(state.invokeHostCommand, 'read_model_text', { path: file.path });
  const dataUrl = await renderModelThumbnail(JSON.parse(String(text)));
  await putCachedThumbnail(key, dataUrl);
  return dataUrl;
}

function isModelEntryList(value: unknown): value is ModelEntry[] {
  return Array.isArray(value) && value.every((entry) => typeof entry === 'object' && entry !== null);
}

/**
 * Scans `libraryFolder` into the grid. Never fails: failures show in the
 * empty-state area or on the card. A scan started later supersedes this one,
 * which then stops without touching the overlay again.
 */
export async function scanLibraryFolder(): Promise<void> {
  const state = libraryState();
  const scanNumber = ++state.scanNumber;
  const current = (): boolean => state.scanNumber === scanNumber;
  const { grid, empty, count } = state.elements;

  grid.replaceChildren();
  state.libraryCards = [];
  state.selectedModelPaths.clear();
  refreshLibrarySelection();

  if (state.libraryFolder === '') {
    empty.style.display = '';
    count.textContent = modelCountText(0);
    return;
  }

  state.scanning = true;
  updateLibraryBusyText();
  try {
    const list = await callHost(state.invokeHostCommand, 'scan_models', { folder: state.libraryFolder });
    if (!current()) return;
    if (!isModelEntryList(list)) throw new TypeError(`The host listed no models: ${failureText(list)}`);
    count.textContent = modelCountText(list.length);
    if (list.length > 0) {
      empty.style.display = 'none';
    } else {
      empty.style.display = '';
      empty.textContent = NO_MODELS_FOUND_TEXT;
    }
    for (const file of list) {
      const card = createLibraryCard(file);
      grid.append(card.el);
      state.libraryCards.push(card);
      try {
        const dataUrl = await thumbnailOf(state, file, thumbnailCacheKey(file));
        showCardThumbnail(card, dataUrl);
      } catch (error) {
        console.error(`Quillmoor3D library: no thumbnail for ${file.path}`, error);
        card.holder.textContent = PREVIEW_UNAVAILABLE_TEXT;
      }
      await nextTurn();
      if (!current()) return;
    }
    applyLibrarySearch();
  } catch (error) {
    if (!current()) return;
    empty.style.display = '';
    empty.textContent = failureText(error);
  } finally {
    if (current()) {
      state.scanning = false;
      updateLibraryBusyText();
    }
  }
}
