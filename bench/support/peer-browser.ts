// A peer page in a browser of its own in the same engine: the WebKitGTK
// MiniBrowser in automation mode, driven over WebDriver like the program. The
// program never leaves its own page, so a peer cannot be shown in its web view.
// A benchmark opens the peer once, as it starts the program once, so that both
// run in a warm engine process; between its rounds the peer is parked on an
// empty page, so that it does not draw while the program is timed.
import { execFileSync } from 'node:child_process';
import { ProgramSession } from '../../tests/e2e/support/webdriver';
import { waitFor } from '../../tests/e2e/support/processes';
import { findWindow } from '../../tests/e2e/support/x11';
import { DrivenBrowser } from './driven-browser';

export const MINI_BROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export interface Viewport {
  width: number;
  height: number;
}

export class PeerBrowser extends DrivenBrowser {
  /**
   * Opens `url` and waits for its global `ready` (the plain page's
   * `window.plainPage`); with `viewport`, the window is sized so that the page
   * has that size (the program's window, for the same canvas).
   */
  static async open(url: string, options: { label?: string; ready?: string; viewport?: Viewport } = {}): Promise<PeerBrowser> {
    // Without the page cache, a page that is left goes, as the program's does. A
    // cached page keeps its WebGL context alive, and with it the engine's GL set-up:
    // a later page then generates its first mipmaps in 6 ms instead of 70-100 ms.
    const args = ['--automation', '--enable-page-cache=false'];
    const session = await ProgramSession.start({ label: `bench-peer-${options.label ?? 'page'}`, binary: MINI_BROWSER, args });
    const peer = new PeerBrowser(session);
    try {
      await session.setScriptTimeout(600_000);
      await peer.showPage(url, options.ready);
      if (options.viewport) await peer.resizeViewport(options.viewport);
    } catch (error) {
      await peer.quit();
      throw new Error(`The peer page ${url} did not open in MiniBrowser`, { cause: error });
    }
    return peer;
  }

  /**
   * Loads `url` afresh in the open browser (as the program's page is loaded
   * afresh for its round) and waits for its global `ready`.
   */
  async showPage(url: string, ready = 'plainPage'): Promise<void> {
    await this.session.navigate(url);
    await waitFor('the peer page', async () =>
      (await this.session.execute<boolean>(`return Boolean(window[arguments[0]])`, ready)) ? true : undefined,
    60_000);
  }

  /** Leaves the page for an empty one, which draws nothing while the program is timed. */
  async park(): Promise<void> {
    await this.session.navigate('about:blank');
  }

  /** Sizes the window (with its tool bar) so that the page's viewport is `viewport`. */
  private async resizeViewport(viewport: Viewport): Promise<void> {
    const title = await this.session.execute<string>('return document.title');
    const window = await findWindow(`\\[Automation\\] ${title}`);
    const inner = () => this.session.execute<Viewport>('return { width: innerWidth, height: innerHeight }');
    for (let attempt = 0; attempt < 3; attempt++) {
      const now = await inner();
      if (now.width === viewport.width && now.height === viewport.height) return;
      const outer = execFileSync('xdotool', ['getwindowgeometry', window], { encoding: 'utf8' });
      const [, w, h] = /Geometry: (\d+)x(\d+)/.exec(outer) ?? [];
      execFileSync('xdotool', ['windowsize', window, String(Number(w) + viewport.width - now.width), String(Number(h) + viewport.height - now.height)]);
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    const now = await inner();
    if (now.width !== viewport.width || now.height !== viewport.height) {
      throw new Error(`The peer page is ${now.width}x${now.height}, not ${viewport.width}x${viewport.height}.`);
    }
  }
}
