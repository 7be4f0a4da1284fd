// The page's one view of the desktop host: the page API that the host injects
// as a global before the page's scripts (config/page_api_script.cpp), and the
// only module that reads it. In a browser it is absent, and so is every entry.
// host-api.test.ts reads the host's names from config/page_api_script.h and
// runs its script: a name changed on one side only fails there.

/** The global the host's page API is found under. */
export const PAGE_API_GLOBAL = 'quillmoorHost';

/** A download's states in the order the host reports them: "started", then one of the other two. */
export const DOWNLOAD_STATES = ['started', 'finished', 'failed'] as const;
export type DownloadState = (typeof DOWNLOAD_STATES)[number];

/** Hears a download's states; `cause` is the host's text for "failed" and '' otherwise. */
type DownloadListener = (state: DownloadState, cause: string) => void;

/** Everything the desktop host offers the page. */
export interface QuillmoorHost {
  /**
   * Runs one of the host's commands with its arguments (sent as JSON) and
   * resolves with its answer. Rejects with a text, not an Error: the command's
   * own failure (such as "Could not read model: …"), "Command NAME not found",
   * "Command NAME not allowed by ACL", "invalid args for command `NAME`: the
   * arguments are not valid JSON", "The host released the answer before the
   * page took all of it." (a long answer whose page went meanwhile), the
   * engine's text when the call cannot be posted, or "The host's reply cannot
   * be read: REASON." for a reply of no shape the host sends, REASON being
   * one of "it is not JSON", "it is not an object", "it is neither a text
   * nor a list of pieces", "its ok is neither true nor false", "its error
   * is not a text", "it holds neither a value nor files", "a piece of a text
   * is not [text] or [text, id]", "it gives a value where the next piece of a
   * text was due", "its file list lacks its rows, folders or prefix", "record
   * N of its file list" followed by "is neither a row nor an object", "ends
   * before its folder, size and modified", "names no folder of the list" or
   * "has a size or modified that is not a number", or the engine's text of a
   * failure while reading it.
   */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  /**
   * Follows the download of `url` (the blob address the page clicked): the
   * listener hears "started", then "finished" once the file is in the download
   * folder or "failed" with the cause (the engine's error, the room the folder
   * lacks, or why no file could be reserved there). Returns the function that
   * stops following.
   */
  followDownload(url: string, listener: DownloadListener): () => void;
  /**
   * Gives up waiting for the download of `url` to start: the host stops it
   * when it runs and refuses it should it start later. The listener that
   * follows `url` then hears its end, "finished" when the file had landed
   * already, else "failed" with the cause, unless it heard the end before.
   * Resolves once the host has answered; rejects with a text: "The window
   * cannot end downloads.", "The window did not say how the download of URL
   * ended.", or the engine's text when the request cannot be posted.
   */
  endDownload(url: string): Promise<void>;
  /**
   * Resolves once the window has painted what the page had handed over when it
   * asked. Questions asked while the page draws nothing wait for its next
   * paint. Rejects with a text: "The window does not tell its paints." (a host
   * without paint answers), or the engine's text when the question cannot be
   * posted.
   */
  afterPaint(): Promise<void>;
}

/** The host's entry `name`, bound to the host, or undefined outside the desktop host. */
export function hostEntry<Name extends keyof QuillmoorHost>(name: Name, scope: unknown = globalThis): QuillmoorHost[Name] | undefined {
  const host = (scope as Record<string, Partial<QuillmoorHost> | undefined>)[PAGE_API_GLOBAL];
  const entry = host?.[name];
  return typeof entry === 'function' ? (entry.bind(host) as QuillmoorHost[Name]) : undefined;
}
