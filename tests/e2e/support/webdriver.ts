// A small W3C WebDriver client for WebKitWebDriver driving the real program
// (the automation executable). Each session gets its own driver process, port
// and HOME, so runs never share web storage or downloads.
import { Child, childPids, freePort, homeEnv, makeHome, processGone, waitFor } from './processes';
import { automationBinary } from './paths';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export interface ElementRef {
  [ELEMENT]: string;
}

class WebDriverError extends Error {}

export class ProgramSession {
  private constructor(
    private readonly base: string,
    readonly driver: Child,
    readonly home: string,
  ) {}

  /**
   * Starts the program under WebDriver; `home` reuses an earlier run's HOME,
   * `binary` runs another build (or another WebKitGTK browser, with its `args`),
   * `env` adds variables to the environment of the driver and so of the program.
   */
  static async start(
    options: { home?: string; label?: string; beforeLaunch?: () => void; binary?: string; args?: string[]; env?: NodeJS.ProcessEnv } = {},
  ): Promise<ProgramSession> {
    const home = options.home ?? makeHome(options.label ?? 'program');
    const port = await freePort();
    const driver = Child.start('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { ...homeEnv(home), ...options.env });
    const base = `http://127.0.0.1:${port}`;
    await waitFor('WebKitWebDriver', async () => {
      try {
        const r = await fetch(`${base}/status`);
        return r.ok ? true : undefined;
      } catch {
        return undefined;
      }
    });
    options.beforeLaunch?.();
    const created = await request(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: options.binary ?? automationBinary, args: options.args ?? [] } },
      },
    });
    const session = new ProgramSession(`${base}/session/${(created as { sessionId: string }).sessionId}`, driver, home);
    await waitFor('the page', async () => ((await session.execute('return document.readyState')) === 'complete' ? true : undefined));
    return session;
  }

  /** The process id of the program (the UI process), which the driver started. */
  programPid(): number {
    const [pid] = childPids(this.driver.process.pid!);
    if (pid === undefined) throw new Error('the driver has no program process');
    return pid;
  }

  private call(method: string, path: string, body?: unknown): Promise<unknown> {
    return request(this.base, method, path, body);
  }

  execute<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/sync', { script, args }) as Promise<T>;
  }

  /** Runs `body` as an async function of `args`; resolves with its result. */
  async evaluate<T = unknown>(body: string, ...args: unknown[]): Promise<T> {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.stack || error) }));`;
    const result = (await this.call('POST', '/execute/async', { script, args })) as { ok: boolean; value?: T; error?: string };
    if (!result.ok) throw new WebDriverError(result.error);
    return result.value as T;
  }

  /**
   * Runs a module served on this machine (a benchmark page's module, from a
   * server that allows other origins) in the program's own page, which the
   * program never leaves for another address. Elements with `elementIds` are
   * made first, hidden, for modules that write into elements of their page.
   */
  async importModule(url: string, elementIds: string[] = []): Promise<void> {
    await this.evaluate(
      `for (const id of args[1]) {
         const element = document.createElement('pre');
         element.id = id; element.hidden = true; document.body.append(element);
       }
       await import(args[0]);`,
      url,
      elementIds,
    );
  }

  url(): Promise<string> {
    return this.call('GET', '/url') as Promise<string>;
  }

  async navigate(url: string): Promise<void> {
    await this.call('POST', '/url', { url });
  }

  setScriptTimeout(ms: number): Promise<unknown> {
    return this.call('POST', '/timeouts', { script: ms });
  }

  async find(css: string): Promise<ElementRef> {
    return (await this.call('POST', '/element', { using: 'css selector', value: css })) as ElementRef;
  }

  async click(css: string): Promise<void> {
    const element = await this.find(css);
    await this.call('POST', `/element/${element[ELEMENT]}/click`, {});
  }

  async sendKeys(css: string, text: string): Promise<void> {
    const element = await this.find(css);
    await this.call('POST', `/element/${element[ELEMENT]}/value`, { text });
  }

  /** The text of the open user prompt (alert, confirm), or null while none is open. */
  async promptText(): Promise<string | null> {
    try {
      return (await this.call('GET', '/alert/text')) as string;
    } catch (error) {
      if (error instanceof WebDriverError && /no such alert/.test(error.message)) return null;
      throw error;
    }
  }

  /** Answers the open user prompt: OK (true) or Cancel (false). */
  async answerPrompt(accept: boolean): Promise<void> {
    await this.call('POST', accept ? '/alert/accept' : '/alert/dismiss', {});
  }

  async screenshot(): Promise<Buffer> {
    return Buffer.from((await this.call('GET', '/screenshot')) as string, 'base64');
  }

  /**
   * Ends the session; the program's window closes and the program exits. A
   * program that is still there after a few seconds is killed, so that no
   * window of it stays behind for the next suite to find.
   */
  async quit(): Promise<void> {
    let program: number | undefined;
    try {
      program = this.programPid();
    } catch {
      // The program has gone already.
    }
    try {
      await this.call('DELETE', '');
    } catch {
      // The program may already have gone with its window.
    }
    if (program !== undefined) {
      const gone = await waitFor('the program to exit', () => (processGone(program!) ? true : undefined), 5000).catch(() => false);
      if (!gone) process.kill(program, 'SIGKILL');
    }
    this.driver.kill();
    await this.driver.exited;
  }
}

async function request(base: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await response.json()) as { value: unknown };
  const value = json.value as { error?: string; message?: string } | null;
  if (!response.ok || (value && typeof value === 'object' && 'error' in value && value.error)) {
    throw new WebDriverError(`${method} ${path}: ${value?.error}: ${value?.message}`);
  }
  return json.value;
}
