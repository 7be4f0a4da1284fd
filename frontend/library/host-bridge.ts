// The page's handle on the desktop host's command bridge.
import { NO_HOST_BRIDGE_TEXT } from './library-texts';
import type { HostCommandInvoker } from './library-types';

interface HostGlobal {
  quillmoorHost?: { invoke?: (command: string, args?: Record<string, unknown>) => Promise<unknown> };
}

/** The host's global invoke function, or undefined when the page runs outside the desktop host. */
export function lookUpHostCommandBridge(scope: unknown = globalThis): HostCommandInvoker | undefined {
  const host = (scope as HostGlobal).quillmoorHost;
  const invoke = host?.invoke;
  if (typeof invoke !== 'function') return undefined;
  return (command, args) => (args === undefined ? invoke.call(host, command) : invoke.call(host, command, args));
}

/** Calls the host, or fails at once when there is no bridge. */
export function callHost(
  invoke: HostCommandInvoker | undefined,
  command: string,
  args?: Record<string, unknown>,
): Promise<unknown> {
  if (!invoke) return Promise.reject(new Error(NO_HOST_BRIDGE_TEXT));
  try {
    return invoke(command, args);
  } catch (error) {
    return Promise.reject(error);
  }
}
