// Downloads of what the page made (the exported files): the click on a blob
// address, and in the desktop host the wait for the file to reach the
// download folder, as the host reports it.
import { hostEntry, type QuillmoorHost } from '../shell/host-api';

/** How long a download's object URL stays valid after its click. */
const OBJECT_URL_LIFETIME_MS = 1500;

/** How long the page waits for the desktop host to report that a download has started; then it gives up on it. */
export const DOWNLOAD_START_TIMEOUT_MS = 15000;

/** The desktop host's page API as far as downloads go. */
export type DownloadFollower = Pick<QuillmoorHost, 'followDownload' | 'endDownload'>;

/** The host's download reports, or undefined when the page runs outside the desktop host. */
export function lookUpDownloadFollower(scope: unknown = globalThis): DownloadFollower | undefined {
  const followDownload = hostEntry('followDownload', scope);
  const endDownload = hostEntry('endDownload', scope);
  return followDownload && endDownload ? { followDownload, endDownload } : undefined;
}

/** Wraps the bytes in a blob of the given type and downloads it (see `downloadBlob`). */
export function downloadBytes(
  bytes: Uint8Array<ArrayBuffer> | ArrayBuffer,
  fileName: string,
  mimeType: string,
  follower: DownloadFollower | undefined = lookUpDownloadFollower(),
): Promise<void> {
  return downloadBlob(new Blob([bytes], { type: mimeType }), fileName, follower);
}

/**
 * Starts the web view's download of the blob under the file name. Throws when
 * the click fails. In the desktop host the promise settles when the host
 * reports the end: it resolves once the file is in the download folder and
 * rejects with the cause otherwise, also when the host has not reported the
 * start in time and ends the download; outside the host it resolves at once.
 */
export function downloadBlob(
  blob: Blob,
  fileName: string,
  follower: DownloadFollower | undefined = lookUpDownloadFollower(),
): Promise<void> {
  const url = URL.createObjectURL(blob);
  const followed = follower ? followToTheEnd(follower, url, fileName) : undefined;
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
  } catch (error) {
    followed?.stop();
    throw error;
  } finally {
    setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFETIME_MS);
  }
  return followed ? followed.ended : Promise.resolve();
}

/**
 * The end of the download of `url` as the host reports it. One that has not
 * started within the limit is given up on: the host ends it and answers with
 * its end, so that no file lands that the page reported failed (and one that
 * had landed meanwhile is reported as such).
 */
function followToTheEnd(follower: DownloadFollower, url: string, fileName: string) {
  let unfollow = () => {};
  let startTimer: ReturnType<typeof setTimeout> | undefined;
  let settled = false;
  const stop = () => {
    settled = true;
    clearTimeout(startTimer);
    unfollow();
  };
  const ended = new Promise<void>((resolve, reject) => {
    let late = '';
    const fail = (cause: string) => {
      stop();
      reject(new Error(`The download of ${fileName} failed: ${late}${cause}`));
    };
    const giveUp = () => {
      late = `it did not start within ${DOWNLOAD_START_TIMEOUT_MS / 1000} s; `;
      // The listener hears the host's answer before the request settles.
      follower.endDownload(url).then(
        () => {
          if (!settled) fail('the host gave no end');
        },
        (cause: unknown) => {
          if (!settled) fail(`the host could not be asked to end it: ${String(cause)}`);
        },
      );
    };
    startTimer = setTimeout(giveUp, DOWNLOAD_START_TIMEOUT_MS);
    unfollow = follower.followDownload(url, (state, cause) => {
      if (state === 'started') {
        clearTimeout(startTimer);
      } else if (state === 'finished') {
        stop();
        resolve();
      } else {
        fail(cause || 'no cause was given');
      }
    });
  });
  return { ended, stop };
}
