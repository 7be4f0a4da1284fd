// The bone panel and click picking in the real program, with the X pointer:
// cards closed on every path are as tall as cards never opened (WebKitGTK lays
// out closed details its own way), and a click picks however long the page
// was busy between press and release.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { realModelsDir } from './support/paths';
import { waitFor } from './support/processes';
import { addModelFile } from './support/program-scene';
import { ProgramSession } from './support/webdriver';
import { findWindow, screenPixels, stillPicture, windowGeometry, windowOrigin, WindowPointer } from './support/x11';

// Points of the window with the Fox added, centred and seen from the right (it
// faces left): its chest, its head, its tail's tip, and sky above it. The
// head and the tail lie far enough apart for the gizmo on one not to cover the other.
const FOX_BODY = [700, 390] as const;
const FOX_HEAD = [555, 345] as const;
const FOX_TAIL = [905, 462] as const;
const EMPTY_SPACE = [1100, 200] as const;

interface CardState {
  title: string;
  group: string;
  open: boolean;
  height: number;
  selected: boolean;
}

describe('the bone panel and click picking in the real program', () => {
  let session: ProgramSession;
  let pointer: WindowPointer;
  /** The height of a card never opened. */
  let closedHeight: number;

  beforeAll(async () => {
    session = await ProgramSession.start({ label: 'posing' });
    pointer = new WindowPointer(await findWindow('Quillmoor3D Desktop Poser'));
  });
  afterAll(async () => session?.quit());

  /** The Fox alone in the scene, seen from the right, with a new bone panel. */
  async function freshFox(): Promise<void> {
    await session.click('#clearModelsButton');
    await addModelFile(session, join(realModelsDir, 'gltf', 'Fox.glb'), /^Added: Fox\./);
    await pointer.clickElement(session, 'button[data-view="right"]');
    await settle(); // the camera's move to the view
    const cards = await cardsAsShown();
    closedHeight = cards[0]!.height;
    expect(closedHeight).toBeGreaterThan(20);
    expect(cards.every((card) => !card.open && card.height === closedHeight)).toBe(true);
  }

  /**
   * Every card as a user sees it on opening every group: open, and its height.
   * The groups are then left as they were.
   */
  function cardsAsShown(): Promise<CardState[]> {
    return session.execute<CardState[]>(`
      const groups = [...document.querySelectorAll('#boneControls details.bone-group')];
      const wasOpen = groups.map((group) => group.open);
      for (const group of groups) group.open = true;
      const cards = [...document.querySelectorAll('#boneControls details.bone-card')].map((card) => ({
        title: card.querySelector('summary').textContent,
        group: card.dataset.groupId,
        open: card.open,
        height: card.getBoundingClientRect().height,
        selected: card.classList.contains('selected-bone-card'),
      }));
      groups.forEach((group, i) => { group.open = wasOpen[i]; });
      return cards;`);
  }

  const gizmoLabel = () => session.execute<string>(`return document.getElementById('selectedBoneName').textContent`);
  const openDetails = () => session.execute<number>(`return document.querySelectorAll('#boneControls details[open]').length`);
  const panelClosed = `return document.querySelectorAll('#boneControls details[open]').length === 0`;
  /** The window on the screen. */
  const grabWindow = () => {
    const { x, y } = windowOrigin(pointer.window);
    const { width, height } = windowGeometry(pointer.window);
    return screenPixels(x, y, width, height);
  };
  /** Waits until the window's picture (the camera, the panel's scrolling and layout) stops changing. */
  const settle = () => stillPicture(session, grabWindow, 10);
  const until = (script: string, what: string) =>
    waitFor(what, async () => ((await session.execute<boolean>(script)) ? true : undefined));

  const selectedCard = async () => (await cardsAsShown()).find((card) => card.selected && card.open);

  /** Clicks a point of the model (`hold` ms between press and release) and waits for a newly picked card. */
  async function pick(point: readonly [number, number], hold = 0): Promise<CardState> {
    const before = (await selectedCard())?.title;
    pointer.click(...point, hold);
    return waitFor('a newly picked card', async () => {
      const card = await selectedCard();
      return card && card.title !== before ? card : undefined;
    });
  }

  /** Every card but `open` is closed and exactly as tall as a card never opened. */
  async function expectClosedCardsAsNew(open: string[] = []): Promise<void> {
    const cards = await cardsAsShown();
    expect(cards.filter((card) => card.open).map((card) => card.title)).toEqual(open);
    expect(cards.filter((card) => !card.open && card.height !== closedHeight)).toEqual([]);
  }

  describe('closed cards keep no open layout', () => {
    beforeEach(freshFox);

    it.each([
      ['a click on empty space', async () => pointer.click(...EMPTY_SPACE)],
      ['Collapse All', async () => pointer.clickElement(session, '#closeAllBonesButton')],
      [
        'Collapse All after the card\u2019s group was closed by its title',
        async () => {
          await pointer.clickElement(session, 'details.bone-group:has(.selected-bone-card) > summary');
          await until(`return !document.querySelector('.selected-bone-card').closest('details.bone-group').open`, 'the group to close');
          await pointer.clickElement(session, '#closeAllBonesButton');
        },
      ],
    ])('after a pick and %s', async (_path, close) => {
      await pick(FOX_BODY);
      await settle();
      await close();
      await until(panelClosed, 'the panel to close');
      await expectClosedCardsAsNew();
    });

    it('after Open All and Collapse All', async () => {
      await pointer.clickElement(session, '#openAllBonesButton');
      await until(`return document.querySelectorAll('#boneControls details:not([open])').length === 0`, 'every card to open');
      await settle();
      await pointer.clickElement(session, '#closeAllBonesButton');
      await until(panelClosed, 'the panel to close');
      await expectClosedCardsAsNew();
    });

    it('after a pick in another group', async () => {
      const tail = await pick(FOX_TAIL);
      await settle();
      const head = await pick(FOX_HEAD);
      expect(head.group).not.toBe(tail.group);
      await settle();
      await expectClosedCardsAsNew([head.title]);
    });
  });

  describe('a click while the page is busy between press and release', () => {
    beforeAll(freshFox);

    /** The page's next pointer press keeps its thread busy for 500 ms after the page has handled it. */
    const blockAfterNextPress = () =>
      session.execute(`window.addEventListener('pointerdown', () => {
        const until = performance.now() + 500;
        while (performance.now() < until);
      }, { once: true });`);

    it('picks the bone under the pointer', async () => {
      expect(await gizmoLabel()).toBe('Gizmo: None');
      await blockAfterNextPress();
      const picked = await pick(FOX_BODY, 30);
      expect(await gizmoLabel()).not.toBe('Gizmo: None');
      expect(picked.height).toBeGreaterThan(closedHeight);
    });

    it('drops the gizmo and collapses the panel on empty space', async () => {
      await settle();
      expect(await openDetails()).toBeGreaterThan(0);
      await blockAfterNextPress();
      pointer.click(...EMPTY_SPACE, 30);
      await until(panelClosed, 'the panel to close');
      expect(await gizmoLabel()).toBe('Gizmo: None');
    });
  });
});
