// Scripts that the export benchmark runs in a page over WebDriver: marks of
// the program's export phases, and the bare download of the floor, the same in
// the program and in the peer.

/** One mark of the program's export: what just happened, at an epoch time in milliseconds. */
export interface PageMark {
  what: string;
  at: number;
}

/** What the program's marks are named after (a status mark is "status: " and the text). */
export const MARK = {
  baked: 'baked',
  written: 'written',
  blob: 'blob',
  click: 'click',
  clicked: 'clicked',
  status: 'status: ',
} as const;

/**
 * Installs, once per page load, the marks of the program's export into
 * `window.__exportMarks` and empties them: the bake's log line (the bake is
 * done), the Blob's constructor (the writer is done; the Blob is made), the
 * anchor's click and each status text. The page's own code runs unchanged.
 */
export const INSTALL_EXPORT_MARKS = `
  if (!window.__exportMarks) {
    const marks = [];
    window.__exportMarks = marks;
    const mark = (what) => marks.push({ what, at: performance.timeOrigin + performance.now() });
    const log = console.log;
    console.log = function (...args) {
      if (typeof args[0] === 'string' && args[0].startsWith('Index 3 direct skin bake: ')) mark('${MARK.baked}');
      return log.apply(this, args);
    };
    const NativeBlob = window.Blob;
    window.Blob = class extends NativeBlob {
      constructor(parts, options) {
        mark('${MARK.written}');
        super(parts, options);
        mark('${MARK.blob}');
      }
    };
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      mark('${MARK.click}');
      click.call(this);
      mark('${MARK.clicked}');
    };
    const status = document.getElementById('status');
    new MutationObserver(() => mark('${MARK.status}' + status.textContent))
      .observe(status, { childList: true, characterData: true, subtree: true });
  }
  window.__exportMarks.length = 0;`;

export const EXPORT_MARKS = 'return window.__exportMarks.slice()';

/** Makes the floor's bytes (arguments[0] of them) ahead of the timed download. */
export const PREPARE_FLOOR = `
  const bytes = new Uint8Array(arguments[0]);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31) & 0xff;
  window.__floorBytes = bytes;`;

/**
 * The download of the floor's bytes under the name arguments[0], as the
 * program's download does it (a Blob of type "model/stl", an object URL, a
 * temporary anchor with "download", the URL revoked 1500 ms later), with no
 * compute before it; epoch times at the start, after the Blob and after the click.
 */
export const FLOOR_DOWNLOAD = `
  const now = () => performance.timeOrigin + performance.now();
  const at = now();
  const blob = new Blob([window.__floorBytes], { type: 'model/stl' });
  const made = now();
  const url = URL.createObjectURL(blob);
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = arguments[0];
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1500);
  return { at, blob: made, clicked: now() };`;
