// The ZIP of several STL files, for an export of more than one object.
import JSZip from 'jszip';
import type { ExportFile } from './export-types';
import { distinctEntryNames } from './export-names';

const ZIP_COMPRESSION_LEVEL = 6;

/**
 * One ZIP entry per file, at the archive's root, in order, DEFLATE level 6. A
 * repeated name is entered under a distinct one, so no entry replaces another.
 */
function buildStlZipArchive(files: readonly ExportFile[]): JSZip {
  const zip = new JSZip();
  const names = distinctEntryNames(files.map((file) => file.fileName));
  files.forEach((file, i) => {
    zip.file(names[i], file.bytes, { binary: true, date: new Date() });
  });
  return zip;
}

/** The ZIP of the files as a blob of type "application/zip". */
export function buildStlZip(files: readonly ExportFile[]): Promise<Blob> {
  return buildStlZipArchive(files).generateAsync({
    type: 'blob',
    compression: 'DEFLATE',
    compressionOptions: { level: ZIP_COMPRESSION_LEVEL },
  });
}
