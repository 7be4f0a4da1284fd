// The plain peer pages (every .html page of bench/peer), built once and served
// on the loopback interface, for the peer browser (peer-browser.ts) to open.
import { mkdtempSync, readdirSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { startStaticServer, type StaticServer } from '../../tests/e2e/support/static-server';

const peerDir = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'peer');

export interface PeerServer {
  /** The address of the plain page (index.html). */
  readonly url: string;
  /** The address of another page of bench/peer, by its file name without ".html". */
  pageUrl(name: string): string;
  close(): Promise<void>;
}

export interface PeerServerOptions {
  /** A folder served below /files/, for pages that fetch the program's own input files. */
  files?: string;
}

export async function startPeerServer(options: PeerServerOptions = {}): Promise<PeerServer> {
  const outDir = mkdtempSync(join(tmpdir(), 'qm-bench-peer-'));
  const pages = readdirSync(peerDir).filter((name) => name.endsWith('.html'));
  await build({
    configFile: false,
    root: peerDir,
    base: '/',
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      target: 'es2022',
      modulePreload: { polyfill: false },
      chunkSizeWarningLimit: 4096,
      rollupOptions: { input: Object.fromEntries(pages.map((name) => [name.slice(0, -'.html'.length), join(peerDir, name)])) },
    },
  });
  if (options.files) symlinkSync(resolve(options.files), join(outDir, 'files'));
  const server: StaticServer = await startStaticServer(outDir);
  return {
    url: `${server.url}/index.html`,
    pageUrl: (name) => `${server.url}/${name}.html`,
    close: async () => {
      await server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}
