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

describe('invoke in the host\'s script', () => {
  type Outcome = { resolved: unknown } | { rejected: unknown } | 'pending';
  /** In place of a reply: the post itself fails. */
  class PostFails {
    constructor(readonly cause: string) {}
  }

  /** Makes one call and answers its posts in turn with `replies`: the call's outcome and what it posted. */
  async function replied(...replies: unknown[]) {
    const { host, posts } = injected();
    const calls = posts(names.kInvokeHandlerName!);
    let outcome: Outcome = 'pending';
    host.invoke('scan_models', { folder: '/m' }).then((resolved) => (outcome = { resolved }), (rejected: unknown) => (outcome = { rejected }));
    for (const reply of replies) {
      await settle();
      if (reply instanceof PostFails) calls.at(-1)!.fail(new Error(reply.cause));
      else calls.at(-1)!.answer(reply);
    }
    await settle();
    return { outcome: outcome as Outcome, posted: calls.map((call) => call.message) };
  }

  const RELEASED = 'The host released the answer before the page took all of it.';
  const more = { more: '3', key: KEY };
  const files = (rows: unknown, folders: unknown, prefix: unknown = '/m/') => JSON.stringify({ ok: true, files: { rows, folders, prefix }, error: null });
  const record = (name: string, path: string, relative_path: string, size: number, modified: number) => ({ name, path, relative_path, size, modified });

  // What the shell sends (gtk_invoke_channel.cpp): a resolved text as [text]
  // or in pieces [piece, id] ... [piece]; any other answer as its envelope
  // (command_call.cpp), beyond ASCII as \u escapes; a file list as
  // file_list.cpp writes it, folders in the order first met.
  it.each([
    ['a text', [['a text']], { resolved: 'a text' }],
    ['the empty text', [['']], { resolved: '' }],
    ['a text in pieces', [['ab', '3'], ['cd', '3'], ['é']], { resolved: 'abcdé' }],
    ['pieces the host released', [['ab', '3'], JSON.stringify({ ok: false, value: null, error: RELEASED })], { rejected: RELEASED }],
    ['null', ['{"ok":true,"value":null,"error":null}'], { resolved: null }],
    ['a value', ['{"ok":true,"value":["a",{"b":1}],"error":null}'], { resolved: ['a', { b: 1 }] }],
    ['a value in ASCII', ['{"ok":true,"value":"caf\\u00e9 \\ud83d\\ude00","error":null}'], { resolved: 'café 😀' }],
    ['an error', ['{"ok":false,"value":null,"error":"Command nope not found"}'], { rejected: 'Command nope not found' }],
    ['an empty file list', [files([], [], '')], { resolved: [] }],
    [
      'rows that share folders',
      [files(['b.qm3d', 0, 1, 2, 'a.qm3d', 1, 0, 0, 'c.QM3D', 0, 2 ** 64, 2 ** 64, 'd.qm3d', 2, 3, 4], ['s/', '', 't/u/'])],
      {
        resolved: [
          record('b.qm3d', '/m/s/b.qm3d', 's/b.qm3d', 1, 2),
          record('a.qm3d', '/m/a.qm3d', 'a.qm3d', 0, 0),
          record('c.QM3D', '/m/s/c.QM3D', 's/c.QM3D', 2 ** 64, 2 ** 64),
          record('d.qm3d', '/m/t/u/d.qm3d', 't/u/d.qm3d', 3, 4),
        ],
      },
    ],
    [
      'whole records beside rows',
      [files([record('model.qm3d', '/m/s/\ufffd.qm3d', 's/\ufffd.qm3d', 1, 1), 'a.qm3d', 0, 1, 1], ['s/'])],
      { resolved: [record('model.qm3d', '/m/s/\ufffd.qm3d', 's/\ufffd.qm3d', 1, 1), record('a.qm3d', '/m/s/a.qm3d', 's/a.qm3d', 1, 1)] },
    ],
    [
      'texts with escapes in ASCII',
      ['{"ok":true,"files":{"rows":["\\"q\\"\\\\.qm3d",0,5,6],"folders":["\\u03a9 \\u0001/"],"prefix":"/m\\t/"},"error":null}'],
      { resolved: [record('"q"\\.qm3d', '/m\t/Ω \u0001/"q"\\.qm3d', 'Ω \u0001/"q"\\.qm3d', 5, 6)] },
    ],
  ])('reads %s as the host meant it', async (_what, replies, outcome) => {
    const result = await replied(...replies);
    expect(result.outcome).toEqual(outcome);
    expect(result.posted.slice(1)).toEqual(replies.slice(1).map(() => more));
  });

  const throwing = (cause: string) => {
    const reply = ['x'];
    Object.defineProperty(reply, 0, { get: () => { throw new Error(cause); } });
    return reply;
  };

  it.each([
    ['text that is not JSON', ['{"ok":tru'], 'it is not JSON'],
    ['JSON null', ['null'], 'it is not an object'],
    ['a JSON array', ['[{"ok":true}]'], 'it is not an object'],
    ['nothing', [undefined], 'it is neither a text nor a list of pieces'],
    ['an envelope without ok', ['{"value":1,"error":null}'], 'its ok is neither true nor false'],
    ['an ok that is a text', ['{"ok":"true","value":1,"error":null}'], 'its ok is neither true nor false'],
    ['an error that is not a text', ['{"ok":false,"value":null,"error":{"code":1}}'], 'its error is not a text'],
    ['an error left out', ['{"ok":false,"value":null}'], 'its error is not a text'],
    ['neither value nor files', ['{"ok":true,"error":null}'], 'it holds neither a value nor files'],
    ['no piece', [[]], 'a piece of a text is not [text] or [text, id]'],
    ['a piece that is not a text', [[5]], 'a piece of a text is not [text] or [text, id]'],
    ['a piece with a number for its id', [['a', 3]], 'a piece of a text is not [text] or [text, id]'],
    ['a piece with an empty id', [['a', '']], 'a piece of a text is not [text] or [text, id]'],
    ['a piece with more than an id', [['a', '3', 'x']], 'a piece of a text is not [text] or [text, id]'],
    ['a next piece that is JSON null', [['a', '3'], 'null'], 'it is not an object'],
    ['a next piece that is not a piece', [['a', '3'], [null]], 'a piece of a text is not [text] or [text, id]'],
    ['a value where a next piece was due', [['a', '3'], '{"ok":true,"value":"b","error":null}'], 'it gives a value where the next piece of a text was due'],
    ['a next piece that cannot be read at all', [['a', '3'], throwing('no piece here')], 'no piece here'],
    ['a first reply that cannot be read at all', [throwing('no reply here')], 'no reply here'],
    ['a file list that is null', ['{"ok":true,"files":null,"error":null}'], 'its file list lacks its rows, folders or prefix'],
    ['a file list without its prefix', ['{"ok":true,"files":{"rows":[],"folders":[]},"error":null}'], 'its file list lacks its rows, folders or prefix'],
    ['a file list whose folders are no list', [files([], {})], 'its file list lacks its rows, folders or prefix'],
    ['a prefix that is not a text', [files([], [], 0)], 'its file list lacks its rows, folders or prefix'],
    ['a folder index past the folders', [files(['a.qm3d', 0, 1, 1, 'b.qm3d', 1, 1, 1], [''])], 'record 2 of its file list names no folder of the list'],
    ['a negative folder index', [files(['a.qm3d', -1, 1, 1], [''])], 'record 1 of its file list names no folder of the list'],
    ['a folder index that is no integer', [files(['a.qm3d', 0.5, 1, 1], ['', 's/'])], 'record 1 of its file list names no folder of the list'],
    ['a folder that is not a text', [files(['a.qm3d', 0, 1, 1], [null])], 'record 1 of its file list names no folder of the list'],
    ['rows that end inside a record', [files(['a.qm3d', 0, 1, 1, 'b.qm3d', 0, 1], [''])], 'record 2 of its file list ends before its folder, size and modified'],
    ['a size that is a text', [files(['a.qm3d', 0, '1', 1], [''])], 'record 1 of its file list has a size or modified that is not a number'],
    ['a modified that is null', [files(['a.qm3d', 0, 1, null], [''])], 'record 1 of its file list has a size or modified that is not a number'],
    ['a row that is a number', [files([record('a.qm3d', '/m/a.qm3d', 'a.qm3d', 1, 1), 7], [''])], 'record 2 of its file list is neither a row nor an object'],
    ['a row that is null', [files([null], [''])], 'record 1 of its file list is neither a row nor an object'],
  ])('rejects %s with a text that says so, and asks no more', async (_what, replies, why) => {
    const result = await replied(...replies);
    expect(result.outcome).toEqual({ rejected: `The host's reply cannot be read: ${why}.` });
    expect(result.posted).toHaveLength(replies.length);
  });

  it.each([
    ['the first post fails', [new PostFails('the handler is gone')]],
    ['the post for a next piece fails', [['a', '3'], new PostFails('the handler is gone')]],
  ])('rejects with the engine\'s text when %s', async (_what, replies) => {
    expect((await replied(...replies)).outcome).toEqual({ rejected: 'the handler is gone' });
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
