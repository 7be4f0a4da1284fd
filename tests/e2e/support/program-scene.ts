// Driving the real program's scene as a user does: add a model file, export
// the STL that the export dialog writes.
import { filesIn, newDownload } from './downloads';
import { waitFor } from './processes';
import type { ProgramSession } from './webdriver';

export const statusOf = (session: ProgramSession) => session.execute<string>(`return document.getElementById('status').textContent`);

/** Chooses the file in #fileInput and waits until the status reads `expectedStatus`. */
export async function addModelFile(session: ProgramSession, path: string, expectedStatus: RegExp = /^Added: /): Promise<void> {
  await session.sendKeys('#fileInput', path);
  await waitFor(`the model ${path}`, async () => (expectedStatus.test(await statusOf(session)) ? true : undefined));
}

/**
 * Moves a range slider as a user does: a press on it, the new value, input and
 * change. `findSlider` is a page expression that gives the slider (or nothing)
 * from `args`, the values passed after it. Resolves with the slider's
 * `data-uuid` ('' without one), or null when there is no such slider.
 */
export function moveSlider(session: ProgramSession, findSlider: string, value: number, ...args: unknown[]): Promise<string | null> {
  return session.execute<string | null>(
    `const [value, ...args] = arguments;
    const slider = ${findSlider};
    if (!slider) return null;
    slider.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    slider.value = String(value);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    slider.dispatchEvent(new Event('change', { bubbles: true }));
    return slider.dataset.uuid ?? '';`,
    value,
    ...args,
  );
}

/** Ticks every Export box of the object list, so that the export writes the whole scene. */
export async function tickEveryExportBox(session: ProgramSession): Promise<void> {
  await session.execute(`
    for (const box of document.querySelectorAll('#exportObjectList input[data-export-group-index]')) if (!box.checked) box.click();`);
}

/** Exports the scene as one STL ("Export Scene STL"); the path of the new download. */
export async function exportSceneStl(session: ProgramSession, downloads: string): Promise<string> {
  const before = filesIn(downloads);
  await session.click('#exportButton');
  await session.click('#confirmCombinedExportButton');
  return newDownload(downloads, before, (name) => name.endsWith('.stl'), 'the scene STL');
}

/** Exports the ticked objects as separate models; with one object ticked that is one STL, whose path it gives. */
export async function exportSeparateStl(session: ProgramSession, downloads: string): Promise<string> {
  const before = filesIn(downloads);
  await session.click('#exportButton');
  await session.click('#confirmSeparateExportButton');
  return newDownload(downloads, before, (name) => name.endsWith('.stl'), 'the STL of the ticked object', 30000);
}

/** Exports with one of the dialog's buttons; the status line is emptied first. */
export async function startExport(session: ProgramSession, button: 'confirmSeparateExportButton' | 'confirmCombinedExportButton'): Promise<void> {
  await session.execute(`document.getElementById('status').textContent = ''`);
  await session.click('#exportButton');
  await session.click(`#${button}`);
}

/** The export's closing message in the status line, once the run has ended. */
export function exportMessage(session: ProgramSession): Promise<string> {
  return waitFor('the export\'s message', async () => {
    const text = await statusOf(session);
    return text && text !== 'Exporting...' ? text : undefined;
  });
}
