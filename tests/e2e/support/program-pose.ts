// The pose of the real program as its side panel shows it: the history
// buttons, a bone's sliders with their labels, and the bone cards a user opens;
// and waits for what the page does with X input.
import { waitFor } from './processes';
import type { ProgramSession } from './webdriver';

export interface HistoryButtons {
  undo: boolean;
  redo: boolean;
  save: boolean;
  restore: boolean;
}

/** Which of Undo, Redo, Save Current Pose and Restore Saved Pose are enabled. */
export function historyButtons(session: ProgramSession): Promise<HistoryButtons> {
  return session.execute<HistoryButtons>(`
    const enabled = (id) => !document.getElementById(id).disabled;
    return { undo: enabled('undoPoseButton'), redo: enabled('redoPoseButton'), save: enabled('savePoseButton'), restore: enabled('restorePoseButton') };`);
}

/** A page expression for the range input `control` (rx, tx, ...) of the card titled `title`, from no arguments. */
export const boneSlider = (title: string, control: string): string =>
  `[...document.querySelectorAll('#boneControls details.bone-card')]
    .find((card) => card.querySelector(':scope > summary').textContent.trim() === ${JSON.stringify(title)})
    ?.querySelector('input[type=range][data-control=${JSON.stringify(control)}]')`;

/** The slider's value and the label beside it, as "value label" (for example "-40 -40°"). */
export function sliderShown(session: ProgramSession, slider: string): Promise<string> {
  return session.execute<string>(`
    const slider = ${slider};
    if (!slider) throw new Error('no such slider');
    return slider.value + ' ' + slider.parentElement.querySelector('.value').textContent;`);
}

/**
 * Opens the bone card titled `title` in the group `groupId` as a user does,
 * with clicks on the group's and the card's titles where they are closed.
 */
export async function openBoneCard(session: ProgramSession, groupId: string, title: string): Promise<string> {
  const group = `#boneControls details.bone-group[data-group-id="${groupId}"]`;
  if (!(await session.execute<boolean>(`return document.querySelector(arguments[0]).open`, group))) await session.click(`${group} > summary`);
  const uuid = await session.execute<string | null>(
    `return [...document.querySelectorAll(arguments[0] + ' details.bone-card')]
      .find((card) => card.querySelector(':scope > summary').textContent.trim() === arguments[1])?.dataset.boneUuid ?? null`,
    group,
    title,
  );
  if (uuid === null) throw new Error(`no card ${title} in the group ${groupId}`);
  const card = `${group} details.bone-card[data-bone-uuid="${uuid}"]`;
  if (!(await session.execute<boolean>(`return document.querySelector(arguments[0]).open`, card))) await session.click(`${card} > summary`);
  return card;
}

/**
 * Waits until the page expression `script` (a function body) gives true: for
 * what the page does with X input, which reaches it on its own way, after
 * xdotool has returned. The limit only ends a wait for something that never
 * comes; a loaded machine takes seconds.
 */
export const untilPage = (session: ProgramSession, script: string, what: string): Promise<true> =>
  waitFor(what, async () => ((await session.execute<boolean>(script)) ? true : undefined));

/** Makes the page note the next `type` event that reaches the window, after the page's own handlers; `noted` waits for it. */
export async function noteNextEvent(session: ProgramSession, type: string): Promise<{ noted: () => Promise<true> }> {
  await session.execute(`window.__noted = false; window.addEventListener(arguments[0], () => { window.__noted = true; }, { once: true });`, type);
  return { noted: () => untilPage(session, `return window.__noted === true`, `a ${type} event`) };
}
