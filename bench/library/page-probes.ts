// Scripts that the library benchmark runs in the program's page over WebDriver:
// probes installed before LIBRARY is pressed (the time each picture is shown,
// the gaps of a timer that stand for the page's stalls, WebGL contexts made),
// and the check that every card has settled.

export interface LibraryFigures {
  /** LIBRARY pressed → the last card's picture shown. */
  total: number;
  cards: number;
  /** When each picture was shown, from the press. */
  thumbs: number[];
  longestStall: number;
  /** Gaps of the page's timer probe longer than 50 ms. */
  stallsOver50: number;
  contexts: number;
  lost: boolean;
}

export const INSTALL_LIBRARY_PROBES = `
  const bench = { start: performance.now(), thumbs: [], gaps: [], contexts: 0, lost: false };
  window.__bench = bench;
  const viewport = document.querySelector('canvas');
  viewport?.addEventListener('webglcontextlost', () => { bench.lost = true; });
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    const had = this.__benchContext;
    const context = getContext.call(this, kind, ...rest);
    if (context && !had && /webgl/.test(kind)) { bench.contexts++; this.__benchContext = true; }
    return context;
  };
  new MutationObserver((records) => {
    const now = performance.now();
    for (const record of records) for (const node of record.addedNodes) {
      if (node.nodeType === 1 && node.matches('img.qmLibThumb')) bench.thumbs.push(now);
    }
  }).observe(document.getElementById('qmLibGrid'), { childList: true, subtree: true });
  let last = performance.now();
  (function tick() {
    const now = performance.now();
    bench.gaps.push(now - last);
    last = now;
    if (!bench.stopped) setTimeout(tick, 0);
  })();
  document.getElementById('qmLibraryButton').click();`;

/** The figures once every card has its picture, else null. */
export const LIBRARY_SETTLED = `
  const bench = window.__bench;
  const cards = document.querySelectorAll('#qmLibGrid .qmLibCard');
  const count = parseInt(document.getElementById('qmLibCount').textContent, 10);
  if (document.getElementById('qmLibBusy').textContent !== '' || cards.length === 0 || cards.length !== count) return null;
  if ([...document.querySelectorAll('#qmLibGrid .qmLibBad')].some((el) => el.textContent === 'Loading…')) return null;
  bench.stopped = true;
  // The last picture's own time, not this poll's.
  return {
    total: (bench.thumbs.length === cards.length ? Math.max(...bench.thumbs) : performance.now()) - bench.start,
    cards: cards.length,
    thumbs: bench.thumbs.map((t) => t - bench.start),
    longestStall: Math.max(...bench.gaps),
    stallsOver50: bench.gaps.filter((gap) => gap > 50).length,
    contexts: bench.contexts,
    lost: bench.lost || (document.querySelector('canvas')?.getContext('webgl2')?.isContextLost() ?? false),
  };`;
