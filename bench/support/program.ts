// The program under a benchmark: the automation build driven over WebDriver
// (under the virtual display that the runner provides), showing its own page.
import { ProgramSession } from '../../tests/e2e/support/webdriver';
import { waitFor } from '../../tests/e2e/support/processes';
import { DrivenBrowser } from './driven-browser';

export { withCpuTime } from './driven-browser';

/** The program's own page, as the web view loads it at start. */
export const PROGRAM_PAGE = 'quillmoor://localhost/index.html';

export class BenchProgram extends DrivenBrowser {
  static async start(label: string, beforeLaunch?: () => void): Promise<BenchProgram> {
    const session = await ProgramSession.start({ label: `bench-${label}`, beforeLaunch });
    await session.setScriptTimeout(600_000);
    const program = new BenchProgram(session);
    await program.waitForProgramPage();
    return program;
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

  status(): Promise<string> {
    return this.session.execute<string>(`return document.getElementById('status')?.textContent ?? ''`);
  }
}
