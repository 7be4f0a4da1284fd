import { describe, expect, it } from 'vitest';
import { LoadingManager } from 'three';
import { guardLoaderAddresses, isRequestableAddress, REFUSED_ADDRESS } from './loader-addresses';

const base = 'quillmoor://localhost/index.html';

describe('loader addresses', () => {
  it.each([
    ['data:application/octet-stream;base64,AAAA', true],
    ['blob:quillmoor://localhost/1234', true],
    ['buffer.bin', true],
    ['http://127.0.0.1:9/x.bin', true],
    ['http://user:pw@127.0.0.1:9/x.bin', false],
    ['https://user@models.quillmoor3d.com/x.bin', false],
    ['http://[', false],
    [REFUSED_ADDRESS, true],
  ])('%s can be requested: %s', (address, requestable) => {
    expect(isRequestableAddress(address, base)).toBe(requestable);
  });

  it('swaps only the addresses that no request can be made of', () => {
    const manager = new LoadingManager();
    guardLoaderAddresses(manager, () => base);
    expect(manager.resolveURL('data:,x')).toBe('data:,x');
    expect(manager.resolveURL('http://user:pw@127.0.0.1:9/x.bin')).toBe(REFUSED_ADDRESS);
  });
});
