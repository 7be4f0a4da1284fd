// A stand-in for the desktop host's command bridge in Chromium: a prepared
// models folder on disk is turned into the answers of `choose_models_folder`,
// `scan_models` and `read_model_text`, and an init script installs
// `window.quillmoorHost` answering from them. Every call is recorded in
// `window.__fakeHostCalls`; `window.__fakeHost` lets a test change answers.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import type { Page } from 'playwright-core';

interface FakeModelEntry {
  name: string;
  path: string;
  relative_path: string;
  size: number;
  modified: number;
}

export interface FakeHostData {
  /** What `choose_models_folder` answers (null: cancelled). */
  chooseAnswer: string | null;
  /** Folder path → its listing, or the host's error text. */
  folders: Record<string, FakeModelEntry[] | string>;
  /** File path → its text. Paths without an entry are answered with the host's read error. */
  files: Record<string, string>;
}

/** The `ModelEntry` records of the .qm3d files under `folder`, sorted as the host sorts them. */
function listModelsFolder(folder: string): FakeModelEntry[] {
  const entries: FakeModelEntry[] = [];
  const walk = (dir: string): void => {
    for (const name of readdirSync(dir)) {
      const full = join(dir, name);
      const stats = statSync(full);
      if (stats.isDirectory()) walk(full);
      else if (name.toLowerCase().endsWith('.qm3d')) {
        entries.push({
          name,
          path: full,
          relative_path: relative(folder, full).split(sep).join('/'),
          size: stats.size,
          modified: Math.floor(stats.mtimeMs / 1000),
        });
      }
    }
  };
  walk(folder);
  return entries.sort((a, b) => {
    const byName = a.name.toLowerCase().localeCompare(b.name.toLowerCase());
    return byName !== 0 ? byName : a.path < b.path ? -1 : a.path > b.path ? 1 : 0;
  });
}

/** Answers for one prepared folder: its listing and the text of every file in it. */
export function fakeHostForFolder(folder: string): FakeHostData {
  const listing = listModelsFolder(folder);
  const files: Record<string, string> = {};
  for (const entry of listing) files[entry.path] = readFileSync(entry.path, 'utf8');
  return { chooseAnswer: folder, folders: { [folder]: listing }, files };
}

declare global {
  interface Window {
    __fakeHost?: FakeHostData;
    __fakeHostCalls?: [string, unknown][];
  }
}

/** Installs the fake bridge in every page of the context that `page` opens next. */
export async function installFakeHost(page: Page, data: FakeHostData): Promise<void> {
  await page.addInitScript((initial: FakeHostData) => {
    window.__fakeHost = initial;
    window.__fakeHostCalls = [];
    const answer = (name: string, args: Record<string, unknown> | undefined): unknown => {
      const host = window.__fakeHost!;
      if (name === 'choose_models_folder') return host.chooseAnswer;
      if (name === 'scan_models') {
        const listing = host.folders[String(args?.['folder'])];
        if (listing === undefined) throw 'That models folder no longer exists.';
        if (typeof listing === 'string') throw listing;
        return listing.map((entry) => ({ ...entry }));
      }
      if (name === 'read_model_text') {
        const text = host.files[String(args?.['path'])];
        if (text === undefined) throw 'Could not read model: No such file or directory (os error 2)';
        return text;
      }
      throw `Command ${name} not found`;
    };
    Object.defineProperty(window, 'quillmoorHost', {
      value: {
        invoke(name: string, args?: Record<string, unknown>): Promise<unknown> {
          window.__fakeHostCalls!.push([name, args ?? null]);
          return new Promise((resolve, reject) => {
            setTimeout(() => {
              try {
                resolve(answer(name, args));
              } catch (error) {
                reject(error);
              }
            }, 5);
          });
        },
      },
      enumerable: false,
    });
  }, data);
}
