// Long page work cut into slices: a generator does the work and pauses at
// each `yield`; a driver either runs it straight through or gives the page's
// event loop a turn whenever a slice has used up its time.

/** Work that may pause at each `yield` and finally returns a T. */
export type SlicedWork<T> = Generator<void, T, void>;

/** Entries handled between two pauses of a long list. */
export const SLICE_ENTRIES = 16384;

/** A turn of the page's event loop (painting, input, timers). */
export const nextTurn = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * A turn after the page's next display frame, so that what was changed
 * before it has been laid out and painted; resolves with the time from the
 * frame's callbacks to that turn (its layout and paint, roughly), or with 0
 * after `capMs` when no frame comes (a hidden window draws none).
 */
export function nextFrame(capMs = 100): Promise<number> {
  return new Promise((resolve) => {
    const cap = setTimeout(() => resolve(0), capMs);
    requestAnimationFrame(() => {
      const frameStart = performance.now();
      setTimeout(() => {
        clearTimeout(cap);
        resolve(performance.now() - frameStart);
      }, 0);
    });
  });
}

/** Runs the work to its end without pausing. */
export function runToEnd<T>(work: SlicedWork<T>): T {
  for (;;) {
    const step = work.next();
    if (step.done) return step.value;
  }
}

/**
 * Runs the work, giving the event loop a turn whenever `budgetMs` have passed
 * since the last one. `stillWanted` is asked after each turn; when it says
 * no, the work is abandoned and the promise resolves to undefined.
 */
export async function runInSlices<T>(
  work: SlicedWork<T>,
  budgetMs: number,
  stillWanted: () => boolean = () => true,
): Promise<T | undefined> {
  let sliceStart = performance.now();
  for (;;) {
    const step = work.next();
    if (step.done) return step.value;
    if (performance.now() - sliceStart >= budgetMs) {
      await nextTurn();
      if (!stillWanted()) {
        work.return(undefined as T);
        return undefined;
      }
      sliceStart = performance.now();
    }
  }
}

/** Calls `each` for every item in order, pausing after every `perPause` items. */
export function* eachInSlices<T>(items: readonly T[], each: (item: T, index: number) => void, perPause = 256): SlicedWork<void> {
  for (let i = 0; i < items.length; i++) {
    each(items[i] as T, i);
    if ((i + 1) % perPause === 0) yield;
  }
}
