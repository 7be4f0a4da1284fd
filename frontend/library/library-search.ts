// The library's search filter: which cards a query shows.
import type { ModelEntry } from './library-types';

/** The search box's text trimmed and lower-cased. */
export function normalizeLibraryQuery(text: string): string {
  return text.trim().toLowerCase();
}

/** What a query is matched against: the name with its ending, a blank and the relative path. */
function librarySearchText(entry: Pick<ModelEntry, 'name' | 'relative_path'>): string {
  return `${entry.name} ${entry.relative_path ?? ''}`.toLowerCase();
}

/** Whether the card of `entry` shows for an already normalised query. */
export function matchesLibraryQuery(entry: Pick<ModelEntry, 'name' | 'relative_path'>, query: string): boolean {
  return librarySearchText(entry).includes(query);
}
