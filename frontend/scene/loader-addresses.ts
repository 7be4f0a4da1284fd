// The addresses that three.js loaders may request. three's FileLoader marks an
// address as loading before it makes the fetch Request, and never unmarks it
// when making the Request throws (an address with a user name or password, or
// one that does not parse): every later load of that address then waits
// forever. Such an address is swapped for one that fails like any refused
// request, so that each load ends in its loader's failure.
import type { LoadingManager } from 'three';

/** Fails in fetch and in an image alike, without a request: a data URI without data. */
export const REFUSED_ADDRESS = 'data:';

/** Embedded data and object URLs: they always parse and hold no user name (and may be megabytes long). */
const EMBEDDED_ADDRESS = /^(data|blob):/i;

/** Whether a fetch Request can be made of the address, as the page resolves it against `base`. */
export function isRequestableAddress(address: string, base: string): boolean {
  if (EMBEDDED_ADDRESS.test(address)) return true;
  let url: URL;
  try {
    url = new URL(address, base);
  } catch {
    return false;
  }
  return url.username === '' && url.password === '';
}

/** The address itself when a Request can be made of it, else `REFUSED_ADDRESS`. */
function requestableAddress(address: string, base: string): string {
  return isRequestableAddress(address, base) ? address : REFUSED_ADDRESS;
}

/** Makes every loader of `manager` request only addresses that a Request can be made of. */
export function guardLoaderAddresses(manager: LoadingManager, base: () => string): void {
  manager.setURLModifier((address) => requestableAddress(address, base()));
}
