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
  /** A host that reports what the test tells it to, and the addresses being followed. */
  function fakeHost() {
    const listeners = new Map<string, (state: DownloadState, cause: string) => void>();
    const follower: DownloadFollower = {
      followDownload(url, listener) {
        listeners.set(url, listener);
        return () => listeners.delete(url);
      },
    };
    const report = (state: DownloadState, cause = '') => [...listeners.values()].forEach((l) => l(state, cause));
    return { follower, listeners, report };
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
  async function settle(reports: [DownloadState, string?][], waitMs: number) {
    fakePage();
    const host = fakeHost();
    let outcome = 'pending';
    downloadBlob(new Blob(['x']), 'a.stl', host.follower).then(
      () => (outcome = 'finished'),
      (error: Error) => (outcome = error.message),
    );
    expect([...host.listeners.keys()]).toEqual(['blob:fake/1']);
    for (const [state, cause] of reports) host.report(state, cause);
    await vi.advanceTimersByTimeAsync(waitMs);
    return { outcome, following: host.listeners.size };
  }

  it.each([
    ['finished', [['started'], ['finished']], 0, 'finished', 0],
    ['failed with its cause', [['started'], ['failed', 'No space left on device']], 0,
      'The download of a.stl failed: No space left on device', 0],
    ['failed without a cause', [['failed', '']], 0, 'The download of a.stl failed: no cause was given', 0],
    ['started and still running long after', [['started']], 10 * DOWNLOAD_START_TIMEOUT_MS, 'pending', 1],
    ['not started in time', [], DOWNLOAD_START_TIMEOUT_MS, 'The download of a.stl failed: it did not start within 15 s', 0],
    ['not started yet', [], DOWNLOAD_START_TIMEOUT_MS - 1, 'pending', 1],
  ] as [string, [DownloadState, string?][], number, string, number][])(
    '%s', async (_case, reports, waitMs, outcome, following) => {
      expect(await settle(reports, waitMs)).toEqual({ outcome, following });
    },
  );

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
    const host = { invoke: () => Promise.resolve(), followDownload };
    const found = lookUpDownloadFollower({ quillmoorHost: host });
    found?.followDownload('blob:x', () => {});
    expect(followDownload.mock.contexts).toEqual([host]);
    expect(lookUpDownloadFollower({})).toBeUndefined();
    expect(lookUpDownloadFollower({ quillmoorHost: { invoke: () => Promise.resolve() } })).toBeUndefined();
  });

  it('resolves at once outside the host', async () => {
    fakePage();
    await expect(downloadBlob(new Blob(['x']), 'a.stl', undefined)).resolves.toBeUndefined();
  });
});
