import { describe, expect, it } from 'vitest';
import { LEAST_CARD_BATCH, MOST_CARD_BATCH, nextCardBatch, QUICK_FRAME_MS, SLOW_FRAME_MS } from './card-batches';

describe('card batches', () => {
  it.each([
    [8, 0, 16],
    [8, QUICK_FRAME_MS - 1, 16],
    [8, QUICK_FRAME_MS, 8],
    [8, SLOW_FRAME_MS, 8],
    [8, SLOW_FRAME_MS + 1, 4],
    [5, 200, 2],
    [LEAST_CARD_BATCH, 500, LEAST_CARD_BATCH],
    [MOST_CARD_BATCH, 0, MOST_CARD_BATCH],
  ])('after %i cards in a frame of %i ms, %i', (batch, frameMs, next) => {
    expect(nextCardBatch(batch, frameMs)).toBe(next);
  });
});
