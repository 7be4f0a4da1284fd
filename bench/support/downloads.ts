// Files that a download puts on disk, watched from outside the web view.
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

/** A download as seen in its folder; times are epoch milliseconds. */
export interface WatchedDownload {
  path: string;
  /** The first poll that saw a new file in the folder (any size, any name). */
  appeared: number;
  /** The first poll that saw it at its full size under its final name. */
  complete: number;
}

const POLL_MS = 2;

function now(): number {
  return performance.timeOrigin + performance.now();
}

/**
 * Waits for a new file (not in `before`) in `folder` that reaches `bytes`
 * under a final name, polling every 2 ms; start it before the download's
 * click, so that the file's first appearance (under any name) is seen.
 */
export async function watchDownload(folder: string, before: ReadonlySet<string>, bytes: number, timeoutMs = 600_000): Promise<WatchedDownload> {
  const deadline = Date.now() + timeoutMs;
  let appeared: number | undefined;
  for (;;) {
    for (const name of readdirSync(folder)) {
      if (before.has(name)) continue;
      appeared ??= now();
      // The program writes under an unfinished name and renames the whole file.
      if (name.endsWith('.part')) continue;
      const path = join(folder, name);
      try {
        if (statSync(path).size === bytes) return { path, appeared, complete: now() };
      } catch {
        // renamed or removed meanwhile
      }
    }
    if (Date.now() > deadline) throw new Error(`no complete download of ${bytes} bytes in ${folder}`);
    await new Promise((resolve) => setTimeout(resolve, POLL_MS));
  }
}

export function filesIn(folder: string): Set<string> {
  return new Set(readdirSync(folder));
}
