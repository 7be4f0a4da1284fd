// Waiting for the program's downloads: a file lands in the download folder under
// the name the page gave it, or, when that name is taken, under the web view's
// numbered variant ("name (1).stl").
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { WAIT_LIMIT_MS, waitFor } from './processes';

/** The names of the files in the download folder now. */
export function filesIn(folder: string): Set<string> {
  return new Set(readdirSync(folder, { withFileTypes: true }).filter((f) => f.isFile()).map((f) => f.name));
}

/**
 * The path of the first file not in `before` whose name passes `matches`, once
 * its size has held still (the download is complete).
 */
export async function newDownload(
  folder: string,
  before: Set<string>,
  matches: (name: string) => boolean,
  what: string,
  ms = WAIT_LIMIT_MS,
): Promise<string> {
  const name = await waitFor(`a download of ${what}`, () => [...filesIn(folder)].find((f) => !before.has(f) && matches(f)), ms);
  const path = join(folder, name);
  let size = -1;
  await waitFor(`${name} to be complete`, async () => {
    await new Promise((r) => setTimeout(r, 200));
    const now = statSync(path).size;
    if (now === size && now > 0) return true;
    size = now;
    return undefined;
  });
  return path;
}

/** The unfinished names of a download to `finalName`: the name, a token of six characters, ".part". */
export function unfinishedNameOf(finalName: string): RegExp {
  return new RegExp(`^${finalName.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\.[A-Za-z0-9]{6}\\.part$`);
}

/** A file named `stem` + ".stl", numbered or not. */
const stlNamed = (stem: string) => (name: string) => name.startsWith(stem) && name.endsWith('.stl');
