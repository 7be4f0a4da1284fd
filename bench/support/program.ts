// The program under a benchmark: the automation build driven over WebDriver
// (under the virtual display that the runner provides), its processes for
// CPU time, and the two pages its web view shows in turn: its own, and a peer
// page served on the loopback interface.
import { ProgramSession } from '../../tests/e2e/support/webdriver';
import { waitFor } from '../../tests/e2e/support/processes';
import { cpuMilliseconds, descendants } from './process-cpu';

/** The program's own page, as the web view loads it at start. */
export const PROGRAM_PAGE = 'quillmoor://localhost/index.html';

export class BenchProgram {
  private constructor(readonly session: ProgramSession) {}

  static async start(label: string, beforeLaunch?: () => void): Promise<BenchProgram> {
    const session = await ProgramSession.start({ label: `bench-${label}`, beforeLaunch });
    await session.setScriptTimeout(600_000);
    const program = new BenchProgram(session);
    await program.waitForProgramPage();
    return program;
  }

  /** The program and the processes it started (web, network), not the driver. */
  processIds(): number[] {
    const driver = this.session.driver.process.pid;
    if (driver === undefined) return [];
    return descendants(driver).map((p) => p.pid);
  }

  cpuMilliseconds(): number {
    return cpuMilliseconds(this.processIds());
  }

  /** Loads the program's own page afresh and waits until its start-up has run. */
  async showProgramPage(): Promise<void> {
    await this.session.navigate(PROGRAM_PAGE);
    await this.waitForProgramPage();
  }

  async waitForProgramPage(): Promise<void> {
    await waitFor('the program page', async () =>
      (await this.session.execute<boolean>(`return typeof window.quillmoorAddQM3DText === 'function'`)) ? true : undefined,
    30_000);
  }

  /** Navigates to a peer page and waits for its global `ready` (the plain page's `window.plainPage`). */
  async showPeerPage(url: string, ready = 'plainPage'): Promise<void> {
    await this.session.navigate(url);
    const shown = await this.session.url();
    if (!shown.startsWith(url.split('?')[0]!)) throw new Error(`The web view did not show the peer page ${url} (it shows ${shown}).`);
    await waitFor('the peer page', async () =>
      (await this.session.execute<boolean>(`return Boolean(window[arguments[0]])`, ready)) ? true : undefined,
    60_000);
  }

  status(): Promise<string> {
    return this.session.execute<string>(`return document.getElementById('status')?.textContent ?? ''`);
  }

  /** Ends the session; whatever of the program outlives its driver is ended by process id. */
  async quit(): Promise<void> {
    const started = this.processIds();
    await this.session.quit();
    for (const pid of started) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
  }
}

/** Runs `body` while it lasts, measuring the CPU time that the program's processes spend meanwhile. */
export async function withCpuTime<T>(program: BenchProgram, body: () => Promise<T>): Promise<{ value: T; cpuMs: number }> {
  const pids = program.processIds();
  const before = cpuMilliseconds(pids);
  const value = await body();
  return { value, cpuMs: cpuMilliseconds(pids) - before };
}
