// The plain three.js peer page (bench/peer), built once and served on the
// loopback interface, for the peer browser (peer-browser.ts) to open.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { startStaticServer, type StaticServer } from '../../tests/e2e/support/static-server';

const peerDir = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'peer');

export interface PeerServer {
  /** The address of the plain page. */
  readonly url: string;
  close(): Promise<void>;
}

export async function startPeerServer(): Promise<PeerServer> {
  const outDir = mkdtempSync(join(tmpdir(), 'qm-bench-peer-'));
  await build({
    configFile: false,
    root: peerDir,
    base: '/',
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, target: 'es2022', modulePreload: { polyfill: false }, chunkSizeWarningLimit: 4096 },
  });
  const server: StaticServer = await startStaticServer(outDir);
  return {
    url: `${server.url}/index.html`,
    close: async () => {
      await server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}
