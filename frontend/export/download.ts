/** How long a download's object URL stays valid after its click. */
export const OBJECT_URL_LIFETIME_MS = 1500;

/** Wraps the bytes in a blob of the given type and downloads it. */
export function downloadBytes(bytes: Uint8Array<ArrayBuffer> | ArrayBuffer, fileName: string, mimeType: string): void {
  downloadBlob(new Blob([bytes], { type: mimeType }), fileName);
}

/** Starts the web view's download of the blob under the file name. */
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  try {
    const anchor = document.createElement('a');
    anchor.href = url;
    anchor.download = fileName;
    document.body.appendChild(anchor);
    try {
      anchor.click();
    } finally {
      anchor.remove();
    }
  } finally {
    setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFETIME_MS);
  }
}
