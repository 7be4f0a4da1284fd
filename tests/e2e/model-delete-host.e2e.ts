// Delete Model in the real program: the button on a model's root card asks in
// the system's confirmation dialog; declined, the scene stays as it was;
// accepted, the model leaves the list, the export and the pose history, and
// the other model stays exactly as it was posed; the last one ends in an empty scene.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fixturesDir } from './support/paths';
import { addModelFile, exportSceneStl, moveSlider, statusOf, tickEveryExportBox } from './support/program-scene';
import { answerScriptDialog } from './support/script-dialogs';
import { ProgramSession } from './support/webdriver';

const TITLE = 'Quillmoor3D Desktop Poser';
const QUESTION_END = ' from this scene?\n\nThis does not delete the source model file from your computer.';

/** The facets of a binary STL, each its 50 bytes as hex. */
function facets(path: string): string[] {
  const data = readFileSync(path);
  const count = data.readUInt32LE(80);
  expect(data.length).toBe(84 + 50 * count);
  return Array.from({ length: count }, (_, k) => data.subarray(84 + 50 * k, 134 + 50 * k).toString('hex'));
}

describe('Delete Model in the real program', () => {
  let session: ProgramSession;
  let downloads: string;
  /** The scene's facets with both models, the figure posed. */
  let both: string[];

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'model-delete' });
    downloads = join(session.home, 'Downloads');
    await addModelFile(session, join(fixturesDir, 'Knight.glb'), /^Added: Knight\./);
    await addModelFile(session, join(fixturesDir, 'figure.qm3d'), /^Added: Figure\./);
    // A pose step to undo and a saved checkpoint, which a removal drops.
    const slider = await moveSlider(session, `[...document.querySelectorAll('#boneControls details.bone-card[data-model-record-id="2"] input[type=range][data-control="rz"]')].pop()`, 60);
    expect(slider).not.toBeNull();
    await session.click('#savePoseButton');
    await tickEveryExportBox(session);
    both = facets(await exportSceneStl(session, downloads));
  });
  afterAll(async () => session?.quit());

  const scene = () => session.execute<{ loaded: string; undo: boolean; restore: boolean; cards: string[] }>(`
    return {
      loaded: document.getElementById('loadedFileName').innerText,
      undo: !document.getElementById('undoPoseButton').disabled,
      restore: !document.getElementById('restorePoseButton').disabled,
      cards: [...new Set([...document.querySelectorAll('#boneControls details.bone-card[data-model-record-id]')].map((card) => card.dataset.modelRecordId))].sort(),
    };`);

  /**
   * Opens the model's root card, presses its Delete Model button and answers
   * the question at the keyboard (Return for OK, Escape for Cancel); the question.
   */
  async function deleteModel(id: number, key: 'Return' | 'Escape'): Promise<string> {
    const button = `button[data-delete-model-id="${id}"]`;
    // The card with the button and the group around it, outermost first, as a user opens them.
    const closed = await session.execute<number>(`
      const closed = [];
      for (let at = document.querySelector(arguments[0]).closest('details'); at; at = at.parentElement.closest('details')) {
        if (!at.open) closed.unshift(at);
      }
      closed.forEach((details, k) => { details.dataset.openFirst = String(k); });
      return closed.length;`, button);
    for (let k = 0; k < closed; k++) await session.click(`details[data-open-first="${k}"] > summary`);
    await session.click(button);
    return answerScriptDialog(session, TITLE, key);
  }

  it.each([
    // model, id, key, status (null: unchanged), loaded text, cards left, history kept, facets left (null: no model)
    ['Knight', 1, 'Escape', null, 'Loaded models (2):\n1. Knight\n2. Figure', ['1', '2'], true, 'both'],
    ['Knight', 1, 'Return', 'Removed: Knight. 1 model remains in the scene.', 'Loaded models (1):\n1. Figure', ['2'], false, 'figure'],
    ['Figure', 2, 'Return', 'All models cleared. Click Add Model to begin a new scene.', 'Loaded:\nNo model loaded.', [], false, null],
  ] as const)('%s (model %i), answered with %s', async (name, id, key, status, loaded, cards, historyKept, left) => {
    await session.execute(`document.getElementById('status').textContent = 'unchanged'`);
    expect(await deleteModel(id, key)).toBe(`Remove ${name}${QUESTION_END}`);
    expect(await statusOf(session)).toBe(status ?? 'unchanged');
    expect(await scene()).toEqual({ loaded, undo: historyKept, restore: historyKept, cards });
    if (left === null) return;
    // Scrolled down to the Delete button, the panel is scrolled back as a user would: WebKitWebDriver's
    // own scrolling leaves Export where it refuses the click as not interactable.
    await session.execute(`document.getElementById('exportButton').scrollIntoView({ block: 'center' })`);
    await tickEveryExportBox(session);
    const now = facets(await exportSceneStl(session, downloads));
    if (left === 'both') expect(now).toEqual(both);
    else {
      // The figure's facets, exactly as they were written beside the Knight (four boxes of 12 facets).
      expect(now).toHaveLength(both.length - 4 * 12);
      const before = new Set(both);
      expect(now.filter((facet) => !before.has(facet))).toEqual([]);
    }
  });
});
