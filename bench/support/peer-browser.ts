// A peer page in a browser of its own in the same engine: the WebKitGTK
// MiniBrowser in automation mode, driven over WebDriver like the program. The
// program never leaves its own page, so a peer cannot be shown in its web view.
// A benchmark either keeps one peer browser for the whole run and shows the
// page afresh for each round (as the program's page is), or opens one for a
// single measure and quits it after.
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
    const session = await ProgramSession.start({ label: `bench-peer-${options.label ?? 'page'}`, binary: MINI_BROWSER, args: ['--automation'] });
    const peer = new PeerBrowser(session, options.ready ?? 'plainPage');
    try {
      await session.setScriptTimeout(600_000);
      await peer.showPage(url);
      if (options.viewport) await peer.resizeViewport(options.viewport);
    } catch (error) {
      await peer.quit();
      throw new Error(`The peer page ${url} did not open in MiniBrowser`, { cause: error });
    }
    return peer;
  }

  private constructor(
    session: ProgramSession,
    private readonly ready: string,
  ) {
    super(session);
  }

  /** Loads `url` afresh in the same browser process and waits for its global `ready`. */
  async showPage(url: string): Promise<void> {
    await this.session.navigate(url);
    await waitFor('the peer page', async () =>
      (await this.session.execute<boolean>(`return Boolean(window[arguments[0]])`, this.ready)) ? true : undefined,
    60_000);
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
