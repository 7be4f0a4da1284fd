import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { downloadBlob, downloadBytes } from './download';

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
