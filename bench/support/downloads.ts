// Files that a download puts on disk, watched from outside the web view.
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

/**
 * Waits for a new file (not in `before`) in `folder` that has reached
 * `bytes`; gives its path and the epoch time in milliseconds at which it was
 * first seen complete (polled every 2 ms).
 */
export async function fileComplete(folder: string, before: ReadonlySet<string>, bytes: number, timeoutMs = 600_000): Promise<{ path: string; at: number }> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    for (const name of readdirSync(folder)) {
      if (before.has(name)) continue;
      const path = join(folder, name);
      try {
        if (statSync(path).size === bytes) return { path, at: performance.timeOrigin + performance.now() };
      } catch {
        // renamed or removed meanwhile
      }
    }
    if (Date.now() > deadline) throw new Error(`no complete download of ${bytes} bytes in ${folder}`);
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
}

export function filesIn(folder: string): Set<string> {
  return new Set(readdirSync(folder));
}
