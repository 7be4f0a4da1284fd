import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it, vi } from 'vitest';
import { DOWNLOAD_STATES, PAGE_API_GLOBAL, hostEntry, type QuillmoorHost } from './host-api';

// The host's side of the page API, read from its sources: the names in
// config/page_api_script.h and the script that page_api_script.cpp injects.
const root = fileURLToPath(new URL('../..', import.meta.url));
const header = readFileSync(join(root, 'config/page_api_script.h'), 'utf8');
const names = Object.fromEntries([...header.matchAll(/constexpr std::string_view (k\w+) = "([^"]*)";/g)].map((m) => [m[1]!, m[2]!]));
const script = /R"JS\(([\s\S]*?)\)JS"/.exec(readFileSync(join(root, 'config/page_api_script.cpp'), 'utf8'))![1]!;
const KEY = 'k'.repeat(64);

type Post = { message: unknown; answer: (value: unknown) => void; fail: (error: Error) => void };

/** Runs the host's script in a fake window whose message handlers are registered under the header's names. */
function injected(withPaintHandler = true) {
  const posts: Record<string, Post[]> = {};
  const handler = (name: string) => ({
    postMessage: (message: unknown) =>
      new Promise((answer, fail) => (posts[name] ??= []).push({ message, answer, fail })),
  });
  const messageHandlers: Record<string, unknown> = {
    [names.kInvokeHandlerName!]: handler(names.kInvokeHandlerName!),
    [names.kDownloadEndHandlerName!]: handler(names.kDownloadEndHandlerName!),
  };
  if (withPaintHandler) messageHandlers[names.kPaintHandlerName!] = handler(names.kPaintHandlerName!);
  const window: Record<string, unknown> = { webkit: { messageHandlers } };
  new Function('window', script.replace(names.kInvokeKeyPlaceholder!, KEY))(window);
  const host = window[names.kPageApiGlobal!] as QuillmoorHost;
  return { window, host, posts: (name: string) => (posts[name] ??= []) };
}

/** Lets every pending promise callback run. */
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe('the names both sides use', () => {
  it('are the host\'s', () => {
    expect(PAGE_API_GLOBAL).toBe(names.kPageApiGlobal);
    expect(DOWNLOAD_STATES).toEqual([names.kDownloadStarted, names.kDownloadFinished, names.kDownloadFailed]);
  });

  it('reach the host\'s script: its global, its message handlers and its download hook', async () => {
    const { window, host, posts } = injected();
    expect(Object.keys(host).sort()).toEqual(['afterPaint', 'endDownload', 'followDownload', 'invoke']);
    void host.invoke('scan_models', { folder: '/m' });
    void host.afterPaint();
    await settle();
    expect(posts(names.kInvokeHandlerName!).map((post) => post.message)).toEqual([{ command: 'scan_models', args: '{"folder":"/m"}', key: KEY }]);
    expect(posts(names.kPaintHandlerName!)).toHaveLength(1);
    const heard = vi.fn();
    host.followDownload('blob:a', heard);
    const report = window[names.kDownloadStateHook!] as (key: string, url: string, state: string, cause?: string) => void;
    for (const state of DOWNLOAD_STATES) report(KEY, 'blob:a', state, state === 'failed' ? 'disk full' : undefined);
    // The first end ends the following.
    expect(heard.mock.calls).toEqual([['started', ''], ['finished', '']]);
    void host.endDownload('blob:a');
    await settle();
    expect(posts(names.kDownloadEndHandlerName!).map((post) => post.message)).toEqual([{ url: 'blob:a', key: KEY }]);
  });

  it('is read from the global by host-api.ts alone among the page\'s modules', () => {
    const modules = (folder: string): string[] =>
      readdirSync(folder, { withFileTypes: true }).flatMap((entry) =>
        entry.isDirectory() ? modules(join(folder, entry.name)) : entry.name.endsWith('.ts') && !entry.name.endsWith('.test.ts') ? [join(folder, entry.name)] : []);
    const readers = modules(join(root, 'frontend')).filter((path) => /quillmoorHost|messageHandlers/.test(readFileSync(path, 'utf8')));
    expect(readers.map((path) => relative(root, path))).toEqual(['frontend/shell/host-api.ts']);
  });
});

describe('hostEntry', () => {
  it('gives the entry bound to the host, or undefined outside the desktop host', () => {
    const afterPaint = vi.fn(() => Promise.resolve());
    const host = { afterPaint };
    void hostEntry('afterPaint', { [PAGE_API_GLOBAL]: host })?.();
    expect(afterPaint.mock.contexts).toEqual([host]);
    expect(hostEntry('invoke', { [PAGE_API_GLOBAL]: host })).toBeUndefined();
    expect(hostEntry('afterPaint', {})).toBeUndefined();
  });
});

describe('afterPaint in the host\'s script', () => {
  /** The window's side, as gtk_paint_signal.cpp does it: the latest post waits for a paint; a post replaced before it is answered false. */
  function windowThatPaints() {
    const page = injected();
    const posts = page.posts(names.kPaintHandlerName!);
    let answered = 0;
    const open = () => posts.slice(answered);
    return {
      ...page,
      posts,
      /** The window's answers to what has been posted since its last answer. */
      take(): void {
        const waiting = open();
        waiting.slice(0, -1).forEach((post) => post.answer(false));
        answered = posts.length - (waiting.length ? 1 : 0);
      },
      paint(): void {
        this.take();
        open().forEach((post) => post.answer(true));
        answered = posts.length;
      },
    };
  }

  function asked(host: QuillmoorHost, count: number) {
    const seen = { answered: 0, failed: [] as unknown[] };
    for (let i = 0; i < count; i++) host.afterPaint().then(() => seen.answered++, (cause: unknown) => seen.failed.push(cause));
    return seen;
  }

  it('sends one post for the questions asked together, and answers all of them at the paint', async () => {
    const page = windowThatPaints();
    const seen = asked(page.host, 10_000);
    await settle();
    expect(page.posts).toHaveLength(1);
    page.take();
    await settle();
    expect(seen.answered).toBe(0);
    page.paint();
    await settle();
    expect(seen).toEqual({ answered: 10_000, failed: [] });
  });

  it('answers a question asked after a post only with a paint that came after its own post', async () => {
    const page = windowThatPaints();
    const first = asked(page.host, 1);
    await settle();
    page.take();
    page.paint();
    // Asked before the paint's answer reached the page: that paint may not have drawn its change.
    const second = asked(page.host, 1);
    await settle();
    expect([first.answered, second.answered, page.posts.length]).toEqual([1, 0, 2]);
    page.paint();
    await settle();
    expect(second.answered).toBe(1);
  });

  it('keeps the questions of a post that a later one replaced for the later one\'s paint', async () => {
    const page = windowThatPaints();
    const first = asked(page.host, 3);
    await settle();
    const second = asked(page.host, 2);
    await settle();
    page.take();
    await settle();
    expect([first.answered, second.answered, page.posts.length]).toEqual([0, 0, 2]);
    page.paint();
    await settle();
    expect([first.answered, second.answered]).toEqual([3, 2]);
  });

  it('posts again when the page\'s own post to the handler replaced the script\'s', async () => {
    const page = windowThatPaints();
    const seen = asked(page.host, 2);
    await settle();
    void (page.window.webkit as { messageHandlers: Record<string, { postMessage(m: unknown): Promise<unknown> }> }).messageHandlers[
      names.kPaintHandlerName!
    ]!.postMessage(0);
    page.take();
    await settle();
    expect([seen.answered, page.posts.length]).toEqual([0, 3]);
    page.paint();
    await settle();
    expect(seen.answered).toBe(2);
  });

  it.each([
    ['the post fails', (post: Post) => post.fail(new Error('the handler is gone')), 'the handler is gone'],
    ['the window answers neither true nor false', (post: Post) => post.answer(undefined), 'The window answered a paint question with undefined.'],
  ])('rejects with the cause when %s', async (_what, answer, cause) => {
    const page = windowThatPaints();
    const seen = asked(page.host, 2);
    await settle();
    answer(page.posts[0]!);
    await settle();
    expect(seen).toEqual({ answered: 0, failed: [cause, cause] });
  });

  it('rejects at once in a window that does not tell its paints', async () => {
    await expect(injected(false).host.afterPaint()).rejects.toBe('The window does not tell its paints.');
  });
});

describe('endDownload in the host\'s script', () => {
  /** The page follows blob:a and gives up on it; the window answers the end request with `answer`. */
  async function givenUp(answer: (post: Post) => void) {
    const page = injected();
    const heard = vi.fn();
    page.host.followDownload('blob:a', heard);
    let outcome = 'pending';
    page.host.endDownload('blob:a').then(() => (outcome = 'resolved'), (cause: unknown) => (outcome = String(cause)));
    await settle();
    answer(page.posts(names.kDownloadEndHandlerName!)[0]!);
    await settle();
    return { heard: heard.mock.calls, outcome, page };
  }

  it.each([
    ['the file had landed', ['finished', ''], [['finished', '']]],
    ['it is refused', ['failed', 'the host had not seen it start, and will not save it'], [['failed', 'the host had not seen it start, and will not save it']]],
  ])('hands the window\'s answer to the follower when %s', async (_case, end, heard) => {
    expect(await givenUp((post) => post.answer(end))).toMatchObject({ heard, outcome: 'resolved' });
  });

  it('hands the follower one end only: the window\'s report, or its answer', async () => {
    const page = injected();
    const heard = vi.fn();
    page.host.followDownload('blob:a', heard);
    const ended = page.host.endDownload('blob:a');
    await settle();
    (page.window[names.kDownloadStateHook!] as (key: string, url: string, state: string, cause: string) => void)(KEY, 'blob:a', 'failed', 'stopped');
    page.posts(names.kDownloadEndHandlerName!)[0]!.answer(['failed', 'stopped']);
    await ended;
    expect(heard.mock.calls).toEqual([['failed', 'stopped']]);
  });

  it.each([
    ['answers nothing', (post: Post) => post.answer(undefined), 'The window did not say how the download of blob:a ended.'],
    ['answers another state', (post: Post) => post.answer(['started', '']), 'The window did not say how the download of blob:a ended.'],
    ['cannot take the request', (post: Post) => post.fail(new Error('the handler is gone')), 'the handler is gone'],
  ])('rejects, and the follower hears nothing, when the window %s', async (_case, answer, cause) => {
    expect(await givenUp(answer)).toMatchObject({ heard: [], outcome: cause });
  });
});
