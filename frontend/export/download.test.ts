import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DOWNLOAD_START_TIMEOUT_MS,
  downloadBlob,
  downloadBytes,
  lookUpDownloadFollower,
  type DownloadFollower,
} from './download';
import type { DownloadState } from '../shell/host-api';

interface FakeAnchor {
  href: string;
  download: string;
  click: () => void;
  remove: () => void;
}

function fakePage(onClick: () => void = () => {}) {
  const events: string[] = [];
  const anchors: FakeAnchor[] = [];
  const body = { appendChild: vi.fn((node: FakeAnchor) => events.push('append ' + node.download)) };
  const document = {
    body,
    createElement: vi.fn((tag: string) => {
      expect(tag).toBe('a');
      const anchor: FakeAnchor = {
        href: '',
        download: '',
        click: () => {
          events.push('click ' + anchor.href);
          onClick();
        },
        remove: () => events.push('remove'),
      };
      anchors.push(anchor);
      return anchor;
    }),
  };
  vi.stubGlobal('document', document);
  return { events, anchors };
}

describe('downloadBlob', () => {
  let created: Blob[];
  let revoke: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    vi.useFakeTimers();
    created = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      created.push(blob as Blob);
      return 'blob:fake/' + created.length;
    });
    revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('clicks a temporary anchor and revokes the URL 1500 ms after the click', () => {
    const { events, anchors } = fakePage();
    const blob = new Blob(['x']);
    downloadBlob(blob, 'Quillmoor3D_Fox_Fox.stl');

    expect(created).toEqual([blob]);
    expect(anchors[0]).toMatchObject({ href: 'blob:fake/1', download: 'Quillmoor3D_Fox_Fox.stl' });
    expect(events).toEqual(['append Quillmoor3D_Fox_Fox.stl', 'click blob:fake/1', 'remove']);
    vi.advanceTimersByTime(1499);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith('blob:fake/1');
  });

  it('removes the anchor and still revokes the URL when the click fails', () => {
    const { events } = fakePage(() => {
      throw new Error('blocked');
    });
    expect(() => downloadBlob(new Blob(['x']), 'a.stl')).toThrow('blocked');
    expect(events.at(-1)).toBe('remove');
    vi.advanceTimersByTime(1500);
    expect(revoke).toHaveBeenCalledWith('blob:fake/1');
  });

  it('downloadBytes wraps the bytes in a blob of the given type', async () => {
    fakePage();
    downloadBytes(new Uint8Array([1, 2, 3]), 'a.stl', 'model/stl');
    expect(created[0].type).toBe('model/stl');
    expect(new Uint8Array(await created[0].arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
  });
});

describe('downloadBlob in the desktop host', () => {
  /** How the fake host answers the page's end request: with an end (which the listener hears first), nothing, or a rejection. */
  type EndAnswer = [DownloadState, string?] | 'no end' | { rejects: string };

  /** A host that reports what the test tells it to, the addresses being followed, and the end requests. */
  function fakeHost(endAnswer: EndAnswer = 'no end') {
    const listeners = new Map<string, (state: DownloadState, cause: string) => void>();
    const endRequests: string[] = [];
    const follower: DownloadFollower = {
      followDownload(url, listener) {
        listeners.set(url, listener);
        return () => listeners.delete(url);
      },
      async endDownload(url) {
        endRequests.push(url);
        if (typeof endAnswer === 'object' && 'rejects' in endAnswer) throw endAnswer.rejects;
        if (Array.isArray(endAnswer)) listeners.get(url)?.(endAnswer[0], endAnswer[1] ?? '');
      },
    };
    const report = (state: DownloadState, cause = '') => [...listeners.values()].forEach((l) => l(state, cause));
    return { follower, listeners, endRequests, report };
  }

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:fake/1');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  /** How the download's promise stands after the reports and the wait. */
  async function settle(reports: [DownloadState, string?][], waitMs: number, endAnswer?: EndAnswer) {
    fakePage();
    const host = fakeHost(endAnswer);
    let outcome = 'pending';
    downloadBlob(new Blob(['x']), 'a.stl', host.follower).then(
      () => (outcome = 'finished'),
      (error: Error) => (outcome = error.message),
    );
    expect([...host.listeners.keys()]).toEqual(['blob:fake/1']);
    for (const [state, cause] of reports) host.report(state, cause);
    await vi.advanceTimersByTimeAsync(waitMs);
    return { outcome, following: host.listeners.size, endRequests: host.endRequests };
  }

  it.each([
    ['finished', [['started'], ['finished']], 0, 'finished', 0],
    ['failed with its cause', [['started'], ['failed', 'No space left on device']], 0,
      'The download of a.stl failed: No space left on device', 0],
    ['failed without a cause', [['failed', '']], 0, 'The download of a.stl failed: no cause was given', 0],
    ['started and still running long after', [['started']], 10 * DOWNLOAD_START_TIMEOUT_MS, 'pending', 1],
    ['not started yet', [], DOWNLOAD_START_TIMEOUT_MS - 1, 'pending', 1],
  ] as [string, [DownloadState, string?][], number, string, number][])(
    '%s', async (_case, reports, waitMs, outcome, following) => {
      expect(await settle(reports, waitMs)).toMatchObject({ outcome, following, endRequests: [] });
    },
  );

  // Past the limit the page asks the host to end the download, and the host's answer is the end.
  it.each([
    ['the host refuses it', ['failed', 'the host had not seen it start, and will not save it'],
      'The download of a.stl failed: it did not start within 15 s; the host had not seen it start, and will not save it'],
    ['the host stops it', ['failed', 'the host stopped it, and saved nothing of it'],
      'The download of a.stl failed: it did not start within 15 s; the host stopped it, and saved nothing of it'],
    ['the file had landed meanwhile', ['finished'], 'finished'],
    ['the host answers without an end', 'no end', 'The download of a.stl failed: it did not start within 15 s; the host gave no end'],
    ['the host cannot be asked', { rejects: 'The window cannot end downloads.' },
      'The download of a.stl failed: it did not start within 15 s; the host could not be asked to end it: The window cannot end downloads.'],
  ] as [string, EndAnswer, string][])('not started in time, and %s', async (_case, endAnswer, outcome) => {
    expect(await settle([], DOWNLOAD_START_TIMEOUT_MS, endAnswer)).toMatchObject({ outcome, following: 0, endRequests: ['blob:fake/1'] });
  });

  it.each([
    ['finished', 'finished'],
    ['failed', 'The download of a.stl failed: it did not start within 15 s; the host stopped it, and saved nothing of it'],
  ] as [DownloadState, string][])('goes on following past the limit: a start reported late, then %s', async (end, expected) => {
    fakePage();
    let answer = () => {};
    const host = fakeHost();
    host.follower.endDownload = (url) => {
      host.endRequests.push(url);
      return new Promise<void>((resolve) => (answer = resolve));
    };
    let outcome = 'pending';
    downloadBlob(new Blob(['x']), 'a.stl', host.follower).then(() => (outcome = 'finished'), (error: Error) => (outcome = error.message));
    await vi.advanceTimersByTimeAsync(DOWNLOAD_START_TIMEOUT_MS);
    expect([outcome, host.endRequests]).toEqual(['pending', ['blob:fake/1']]);
    host.report('started');
    await vi.advanceTimersByTimeAsync(10 * DOWNLOAD_START_TIMEOUT_MS);
    expect(outcome).toBe('pending');
    host.report(end, 'the host stopped it, and saved nothing of it');
    answer();
    await vi.advanceTimersByTimeAsync(0);
    expect([outcome, host.listeners.size]).toEqual([expected, 0]);
  });

  it('stops following when the click fails', () => {
    fakePage(() => {
      throw new Error('blocked');
    });
    const host = fakeHost();
    expect(() => downloadBlob(new Blob(['x']), 'a.stl', host.follower)).toThrow('blocked');
    expect(host.listeners.size).toBe(0);
  });

  it('downloadBytes follows its download too', async () => {
    fakePage();
    const host = fakeHost();
    const done = downloadBytes(new Uint8Array([1]), 'a.stl', 'model/stl', host.follower);
    host.report('failed', 'cannot create /home/u/Downloads/a.stl: Read-only file system');
    await expect(done).rejects.toThrow('The download of a.stl failed: cannot create /home/u/Downloads/a.stl: Read-only file system');
  });

  it('finds the follower in the host\'s page API only', () => {
    const followDownload = vi.fn(() => () => {});
    const endDownload = vi.fn(() => Promise.resolve());
    const host = { invoke: () => Promise.resolve(), followDownload, endDownload };
    const found = lookUpDownloadFollower({ quillmoorHost: host });
    found?.followDownload('blob:x', () => {});
    void found?.endDownload('blob:x');
    expect(followDownload.mock.contexts).toEqual([host]);
    expect(endDownload.mock.contexts).toEqual([host]);
    expect(lookUpDownloadFollower({})).toBeUndefined();
    expect(lookUpDownloadFollower({ quillmoorHost: { invoke: () => Promise.resolve() } })).toBeUndefined();
  });

  it('resolves at once outside the host', async () => {
    fakePage();
    await expect(downloadBlob(new Blob(['x']), 'a.stl', undefined)).resolves.toBeUndefined();
  });
});
