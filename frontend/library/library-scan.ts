// The library scan: lists the models folder through the host and fills the
// grid with one card per entry, each card's thumbnail from the cache or
// rendered from the file.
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
import { FIRST_CARD_BATCH, nextCardBatch } from './card-batches';
import { parseJsonInPieces } from './json-pieces';
import { getCachedThumbnails, putCachedThumbnail } from './thumbnail-cache';
import { thumbnailCacheKey } from './thumbnail-cache-key';
import { openThumbnailRenderer, type ThumbnailRenderer } from './thumbnail-renderer';
import { updateLibraryBusyText } from './library-busy';
import { eachInSlices, nextFrame, nextTurn, runInSlices, type SlicedWork } from './work-slices';

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

let cardTemplate: HTMLElement | undefined;

/** An empty card: checkbox, placeholder, name and path lines; cloned for each card, which is quicker than building it. */
function emptyCard(): HTMLElement {
  if (!cardTemplate) {
    cardTemplate = element('article', 'qmLibCard');
    const check = element('input', 'qmLibCheck');
    check.type = 'checkbox';
    check.title = SELECT_MODEL_TITLE;
    const meta = element('div', 'qmLibMeta');
    meta.append(element('div', 'qmLibName'), element('div', 'qmLibPath'));
    cardTemplate.append(check, element('div', 'qmLibBad', LOADING_THUMBNAIL_TEXT), meta);
  }
  return cardTemplate.cloneNode(true) as HTMLElement;
}

/** The card of one entry, with its selection handlers; not yet in the document. */
function createLibraryCard(file: ModelEntry): LibraryCard {
  const el = emptyCard();
  const [check, holder, meta] = el.children as unknown as [HTMLInputElement, HTMLElement, HTMLElement];
  const [name, path] = meta.children as unknown as [HTMLElement, HTMLElement];
  name.textContent = cardDisplayName(file.name);
  path.textContent = cardPathText(file);
  const card: LibraryCard = { el, check, holder, file };
  check.addEventListener('change', () => onCardCheckChange(card));
  el.addEventListener('click', (event) => onCardClick(card, event));
  return card;
}

/** Puts the thumbnail image in place of the card's placeholder. */
function showCardThumbnail(card: LibraryCard, dataUrl: string): void {
  const image = element('img', 'qmLibThumb');
  image.src = dataUrl;
  image.alt = card.file.name;
  card.holder.replaceWith(image);
  card.holder = image;
}

/** Longest stretch of card building or showing before the page gets a turn. */
const SLICE_BUDGET_MS = 10;
/** Longest stretch of parsing a model text before the page gets a turn; each turn costs a few ms. */
const PARSE_BUDGET_MS = 30;

type TextRead = { ok: true; text: string } | { ok: false; error: unknown };

function readModelText(state: LibraryState, file: ModelEntry): Promise<TextRead> {
  return callHost(state.invokeHostCommand, 'read_model_text', { path: file.path }).then(
    (text) => ({ ok: true, text: String(text) }),
    (error: unknown) => ({ ok: false, error }),
  );
}

/** Parses and renders one file's text; rejects when the read, the parse or the render failed. */
async function renderText(renderer: ThumbnailRenderer, read: TextRead): Promise<string> {
  if (!read.ok) throw read.error;
  // The page gets a turn before the parse, between its pieces and after it.
  await nextTurn();
  const document = await runInSlices(parseJsonInPieces(read.text), PARSE_BUDGET_MS);
  await nextTurn();
  return renderer.render(document);
}

/**
 * Reads, renders and stores the thumbnails of `misses` one at a time in list
 * order, each stored before it is shown. The next file's text is read while
 * the current one renders, and the next render does not wait for the store.
 * Gives false when a later scan superseded this one.
 */
async function renderMisses(
  state: LibraryState,
  renderer: ThumbnailRenderer,
  misses: readonly { card: LibraryCard; key: string }[],
  current: () => boolean,
): Promise<boolean> {
  let nextRead = misses.length > 0 ? readModelText(state, misses[0]!.card.file) : undefined;
  let shownInOrder = Promise.resolve();
  for (let m = 0; m < misses.length; m++) {
    const { card, key } = misses[m]!;
    const read = await nextRead!;
    if (!current()) return false;
    nextRead = m + 1 < misses.length ? readModelText(state, misses[m + 1]!.card.file) : undefined;
    try {
      const dataUrl = await renderText(renderer, read);
      if (!current()) return false;
      const stored = putCachedThumbnail(key, dataUrl);
      shownInOrder = shownInOrder.then(() => stored).then(() => {
        if (current()) showCardThumbnail(card, dataUrl);
      });
    } catch (error) {
      if (!current()) return false;
      console.error(`Quillmoor3D library: no thumbnail for ${card.file.path}`, error);
      shownInOrder = shownInOrder.then(() => {
        if (current()) card.holder.textContent = PREVIEW_UNAVAILABLE_TEXT;
      });
    }
    await nextTurn();
    if (!current()) return false;
  }
  await shownInOrder;
  return current();
}

function isModelEntryList(value: unknown): value is ModelEntry[] {
  return Array.isArray(value) && value.every((entry) => typeof entry === 'object' && entry !== null);
}

function* buildBatch(list: readonly ModelEntry[], first: number, end: number): SlicedWork<LibraryCard[]> {
  const cards: LibraryCard[] = [];
  for (let i = first; i < end; i++) {
    cards.push(createLibraryCard(list[i] as ModelEntry));
    if (cards.length % 64 === 0) yield;
  }
  return cards;
}

/**
 * Builds the cards of `list` in list order, appending them to the grid, and
 * then to `libraryCards`, in batches with a display frame after each, each
 * batch sized by how long the frame before took (see card-batches.ts).
 * Gives undefined when `current` turned false.
 */
async function buildCards(state: LibraryState, list: readonly ModelEntry[], current: () => boolean): Promise<LibraryCard[] | undefined> {
  const cards: LibraryCard[] = [];
  let size = FIRST_CARD_BATCH;
  while (cards.length < list.length) {
    const first = cards.length;
    const batch = await runInSlices(buildBatch(list, first, Math.min(list.length, first + size)), SLICE_BUDGET_MS, current);
    if (!batch) return undefined;
    const fragment = document.createDocumentFragment();
    for (const card of batch) fragment.append(card.el);
    state.elements.grid.append(fragment);
    state.libraryCards.push(...batch);
    cards.push(...batch);
    size = nextCardBatch(size, await nextFrame());
    if (!current()) return undefined;
  }
  return cards;
}

/** Entries whose cached thumbnails are looked up in one transaction and shown together. */
const LOOK_UP_CHUNK = 1000;

/**
 * Scans `libraryFolder` into the grid. Never fails: failures show in the
 * empty-state area or on the card. A scan started later supersedes this one,
 * which then stops without touching the overlay again.
 *
 * Every card is built first, in the host's order. Then, a chunk of entries at
 * a time, the cached thumbnails are looked up together and shown together,
 * and the others are read, rendered on the scan's one renderer and stored,
 * one entry at a time in list order.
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
  const renderer = openThumbnailRenderer();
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
    // The overlay as it stands is drawn before the first cards join it.
    await nextFrame();
    if (!current()) return;
    const cards = await buildCards(state, list, current);
    if (!cards) return;

    for (let first = 0; first < cards.length; first += LOOK_UP_CHUNK) {
      const chunk = cards.slice(first, first + LOOK_UP_CHUNK);
      const keys = chunk.map((card) => thumbnailCacheKey(card.file));
      const cached = await getCachedThumbnails(keys);
      if (!current()) return;
      await runInSlices(
        eachInSlices(chunk, (card, i) => {
          const dataUrl = cached[i];
          if (dataUrl) showCardThumbnail(card, dataUrl);
        }),
        SLICE_BUDGET_MS,
        current,
      );
      if (!current()) return;
      const misses = chunk.flatMap((card, i) => (cached[i] ? [] : [{ card, key: keys[i] as string }]));
      if (!(await renderMisses(state, renderer, misses, current))) return;
    }
    applyLibrarySearch();
  } catch (error) {
    if (!current()) return;
    empty.style.display = '';
    empty.textContent = failureText(error);
  } finally {
    renderer.release();
    if (current()) {
      state.scanning = false;
      updateLibraryBusyText();
    }
  }
}
