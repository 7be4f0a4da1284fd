// The library's handle on the desktop host's command bridge.
import { hostEntry } from '../shell/host-api';
import { NO_HOST_BRIDGE_TEXT } from './library-texts';
import type { HostCommandInvoker } from './library-types';

/** The host's invoke call, or undefined when the page runs outside the desktop host. */
export function lookUpHostCommandBridge(): HostCommandInvoker | undefined {
  return hostEntry('invoke');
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
