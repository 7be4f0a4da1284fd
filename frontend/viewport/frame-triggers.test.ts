import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { takeFrameRequest } from '../shell/frame-request';
import { requestFrameAfterEvent } from './frame-triggers';

// A stand-in for the page's input elements, which the node test run lacks.
class FakeInput {
  constructor(readonly type: string) {}
}

beforeEach(() => {
  vi.stubGlobal('HTMLInputElement', FakeInput);
  takeFrameRequest();
});
afterEach(() => vi.unstubAllGlobals());

describe('requestFrameAfterEvent', () => {
  it.each([
    ['a file chosen', new FakeInput('file'), false],
    ['a slider moved', new FakeInput('range'), true],
    ['a switch turned', new FakeInput('checkbox'), true],
    ['a button clicked', { tagName: 'BUTTON' }, true],
    ['an event of the window', null, true],
  ])('%s asks for a frame: %s', (_what, target, asks) => {
    requestFrameAfterEvent({ target } as unknown as Event);
    expect(takeFrameRequest()).toBe(asks);
  });
});
