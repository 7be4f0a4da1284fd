// The thumbnail cache: JPEG data URLs in the page's IndexedDB, one record per
// file state (see thumbnail-cache-key.ts). Every operation opens its own
// connection; look-ups and stores never fail, a failure counts as a miss or
// as nothing stored.
const THUMBNAIL_DATABASE = 'Quillmoor3DLibraryCache';
const THUMBNAIL_DATABASE_VERSION = 1;
const THUMBNAIL_STORE = 'thumbs';

/** A new connection to the cache database, made with its one store when it does not exist yet. */
function openThumbnailCache(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    try {
      const request = indexedDB.open(THUMBNAIL_DATABASE, THUMBNAIL_DATABASE_VERSION);
      request.onupgradeneeded = () => {
        request.result.createObjectStore(THUMBNAIL_STORE);
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    } catch (error) {
      reject(error);
    }
  });
}

/**
 * The thumbnails stored under `keys`, in their order, each a data URL or null:
 * all looked up in one read-only transaction over one connection. Any failure
 * counts as a miss for every key.
 */
export async function getCachedThumbnails(keys: readonly string[]): Promise<(string | null)[]> {
  if (keys.length === 0) return [];
  let database: IDBDatabase | undefined;
  try {
    database = await openThumbnailCache();
    const store = database.transaction(THUMBNAIL_STORE, 'readonly').objectStore(THUMBNAIL_STORE);
    const values = await new Promise<unknown[]>((resolve, reject) => {
      const found: unknown[] = new Array(keys.length);
      let pending = keys.length;
      keys.forEach((key, i) => {
        const request = store.get(key);
        request.onsuccess = () => {
          found[i] = request.result;
          if (--pending === 0) resolve(found);
        };
        request.onerror = () => reject(request.error);
      });
    });
    return values.map((value) => (typeof value === 'string' && value !== '' ? value : null));
  } catch {
    return keys.map(() => null);
  } finally {
    database?.close();
  }
}

/** Stores `dataUrl` under `key`, replacing any record; resolves once the put succeeded, or at any failure. */
export async function putCachedThumbnail(key: string, dataUrl: string): Promise<void> {
  let database: IDBDatabase | undefined;
  try {
    database = await openThumbnailCache();
    const request = database.transaction(THUMBNAIL_STORE, 'readwrite').objectStore(THUMBNAIL_STORE).put(dataUrl, key);
    await new Promise<void>((resolve, reject) => {
      request.onsuccess = () => resolve();
      request.onerror = () => reject(request.error);
    });
  } catch {
    // Nothing stored; the next scan renders the file again.
  } finally {
    // close() lets the pending transaction finish before the connection ends.
    database?.close();
  }
}
