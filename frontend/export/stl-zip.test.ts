import { describe, expect, it } from 'vitest';
import JSZip from 'jszip';
import { buildStlZip } from './stl-zip';
import type { ExportFile } from './export-types';

function file(fileName: string, fill: number, size = 4000): ExportFile {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * fill) & 0xff;
  return { fileName, bytes };
}

/** Compression method of every local file header in the archive (8 = DEFLATE). */
function compressionMethods(zip: Uint8Array): number[] {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const methods: number[] = [];
  for (let at = 0; at + 30 <= zip.byteLength; ) {
    if (view.getUint32(at, true) !== 0x04034b50) break;
    methods.push(view.getUint16(at + 8, true));
    at += 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true) + view.getUint32(at + 18, true);
  }
  return methods;
}

describe('buildStlZip', () => {
  it('holds one DEFLATE entry per file at the root, with its bytes, dated now', async () => {
    const files = [file('Quillmoor3D_Knight_Knight.stl', 3), file('Quillmoor3D_Knight_Knight_Sword.stl', 7)];
    const before = Date.now();
    const blob = await buildStlZip(files);
    const after = Date.now();
    expect(blob.type).toBe('application/zip');
    const bytes = new Uint8Array(await blob.arrayBuffer());
    expect(compressionMethods(bytes)).toEqual([8, 8]);

    const zip = await JSZip.loadAsync(bytes);
    expect(Object.keys(zip.files)).toEqual(files.map((f) => f.fileName));
    for (const f of files) {
      const entry = zip.file(f.fileName)!;
      expect(entry.dir).toBe(false);
      expect(await entry.async('uint8array')).toEqual(f.bytes);
      // Between the start and the end of the build, however long it took; DOS
      // time stamps have a resolution of 2 seconds.
      expect(entry.date.getTime()).toBeGreaterThanOrEqual(before - 2000);
      expect(entry.date.getTime()).toBeLessThanOrEqual(after + 2000);
    }
  });

  it('keeps every file when labels give the same name, each under a name ending ".stl"', async () => {
    const files = [file('Quillmoor3D_X_Fox.stl', 1), file('Quillmoor3D_X_Fox.stl', 2), file('Quillmoor3D_X_fox.stl', 5)];
    const zip = await JSZip.loadAsync(await (await buildStlZip(files)).arrayBuffer());
    const names = Object.keys(zip.files);
    expect(names).toEqual(['Quillmoor3D_X_Fox.stl', 'Quillmoor3D_X_Fox_2.stl', 'Quillmoor3D_X_fox_3.stl']);
    for (let i = 0; i < files.length; i++) {
      expect(await zip.file(names[i])!.async('uint8array')).toEqual(files[i].bytes);
    }
  });
});
