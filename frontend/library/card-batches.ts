// How many library cards join the grid before the next display frame: the
// batch grows while frames stay quick and shrinks after a slow one, so that
// laying out and painting new cards never holds the page for long, however
// costly a card is to paint on this machine, and cheap cards (those out of
// view) come in few large batches.

/** The first batch: the first paint of a card's drop shadow is the costly one. */
export const FIRST_CARD_BATCH = 2;
export const LEAST_CARD_BATCH = 2;
/** Batches grow no larger: a batch is handled in one task. */
export const MOST_CARD_BATCH = 4096;
/** A frame whose layout and paint took less than this doubles the next batch. */
export const QUICK_FRAME_MS = 25;
/** A frame whose layout and paint took more than this halves the next batch. */
export const SLOW_FRAME_MS = 50;

/** The batch after one of `batch` cards whose frame took `frameMs` to lay out and paint. */
export function nextCardBatch(batch: number, frameMs: number): number {
  if (frameMs < QUICK_FRAME_MS) return Math.min(MOST_CARD_BATCH, batch * 2);
  if (frameMs > SLOW_FRAME_MS) return Math.max(LEAST_CARD_BATCH, Math.floor(batch / 2));
  return batch;
}
