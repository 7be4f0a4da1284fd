// How the benchmarks see an import end: in the program's page, the status
// line's "Added: " (or "ERROR") and the frame that drew the model; in the
// plain page, its own record of the last load.

/**
 * A user chooses a file once the page is on screen, not in its first moments:
 * both pages get this long after their start-up before the file is chosen.
 */
export function settleBeforeChoosing(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 1000));
}

export interface ImportTiming {
  started: number;
  added: number;
  shown: number;
  text?: string;
}

/**
 * Installed in the program's page before the file is chosen: resolves when the
 * status line says the model was added (or failed), with the time of the
 * input's change event and of the frame callback after the frame that drew
 * the model. A status written inside a frame callback (the render loop's) came
 * with the frame that drew the model, so the next frame callback follows that
 * frame; a status written outside one is drawn by the next frame, and the
 * callback after that one follows it.
 */
export function watchProgramImport(): void {
  const input = document.getElementById('fileInput')!;
  const status = document.getElementById('status')!;
  const done = (text: string) => text.startsWith('Added:') || text.startsWith('ERROR');
  let started = Number.NaN;
  let writtenInFrame = false;
  input.addEventListener('change', (event) => (started = event.timeStamp), { capture: true, once: true });
  const askFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    askFrame((time) => {
      const before = status.textContent ?? '';
      callback(time);
      const after = status.textContent ?? '';
      if (after !== before && done(after)) writtenInFrame = true;
    });
  (window as unknown as { benchImport: Promise<ImportTiming> }).benchImport = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      const text = status.textContent ?? '';
      if (!done(text)) return;
      observer.disconnect();
      const added = performance.now();
      const shown = () => resolve({ started, added, shown: performance.now(), text });
      askFrame(writtenInFrame ? shown : () => askFrame(shown));
    });
    observer.observe(status, { childList: true, characterData: true, subtree: true });
  });
}

/** Run in the plain page after the file is chosen: its last load's timing, once there is one and it has ended. */
export const PEER_IMPORT_TIMING = `
  while (!window.plainPage.lastLoad()) await new Promise((r) => setTimeout(r, 5));
  return await window.plainPage.lastLoad();`;
