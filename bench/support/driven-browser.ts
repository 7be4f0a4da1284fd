// A web view driven over WebDriver for a benchmark (the program, or the
// MiniBrowser that shows a peer page): its processes for CPU time, and an end
// that leaves none of them behind.
import type { ProgramSession } from '../../tests/e2e/support/webdriver';
import { cpuMilliseconds, descendants } from './process-cpu';

export class DrivenBrowser {
  protected constructor(readonly session: ProgramSession) {}

  /** The browser and the processes it started (web, network), not the driver. */
  processIds(): number[] {
    const driver = this.session.driver.process.pid;
    if (driver === undefined) return [];
    return descendants(driver).map((p) => p.pid);
  }

  cpuMilliseconds(): number {
    return cpuMilliseconds(this.processIds());
  }

  /** Ends the session; whatever outlives its driver is ended by process id. */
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

/** Runs `body` while it lasts, measuring the CPU time that the browser's processes spend meanwhile. */
export async function withCpuTime<T>(browser: DrivenBrowser, body: () => Promise<T>): Promise<{ value: T; cpuMs: number }> {
  const pids = browser.processIds();
  const before = cpuMilliseconds(pids);
  const value = await body();
  return { value, cpuMs: cpuMilliseconds(pids) - before };
}
