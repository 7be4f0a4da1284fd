import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// The page's inline script decides, while the markup is read, whether the
// device looks like a phone; these tests run that script against fake page
// objects.

interface PhoneSignals {
  /** `navigator.userAgentData.mobile`; undefined where the browser has no user-agent data. */
  userAgentDataMobile: unknown;
  userAgent: string;
  /** Whether the narrow, coarse-pointer media query matches. */
  narrowCoarseViewport: boolean;
}

const phoneViewportQuery = '(max-width: 700px) and (pointer: coarse)';

const desktopAgent = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0';

const cases: Array<[string, PhoneSignals, boolean]> = [
  ['desktop host', { userAgentDataMobile: false, userAgent: desktopAgent, narrowCoarseViewport: false }, false],
  ['browser without user-agent data', { userAgentDataMobile: undefined, userAgent: desktopAgent, narrowCoarseViewport: false }, false],
  ['mobile flag exactly true', { userAgentDataMobile: true, userAgent: desktopAgent, narrowCoarseViewport: false }, true],
  ['truthy but not true mobile flag', { userAgentDataMobile: 'yes', userAgent: desktopAgent, narrowCoarseViewport: false }, false],
  ['Android phone', { userAgentDataMobile: undefined, userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) Mobile Safari/537.36', narrowCoarseViewport: false }, true],
  ['Android tablet (no Mobile)', { userAgentDataMobile: undefined, userAgent: 'Mozilla/5.0 (Linux; Android 14; SM-X710) Safari/537.36', narrowCoarseViewport: false }, false],
  ['iPhone', { userAgentDataMobile: undefined, userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', narrowCoarseViewport: false }, true],
  ['iPod in lower case', { userAgentDataMobile: undefined, userAgent: 'mozilla/5.0 (ipod touch)', narrowCoarseViewport: false }, true],
  ['Windows Phone', { userAgentDataMobile: undefined, userAgent: 'Mozilla/5.0 (Windows Phone 10.0; Android 6.0.1)', narrowCoarseViewport: false }, true],
  ['IEMobile', { userAgentDataMobile: undefined, userAgent: 'Mozilla/5.0 (compatible; MSIE 10.0; IEMobile/10.0)', narrowCoarseViewport: false }, true],
  ['Opera Mini', { userAgentDataMobile: undefined, userAgent: 'Opera/9.80 (J2ME/MIDP; Opera Mini/9.80)', narrowCoarseViewport: false }, true],
  ['narrow touch screen, desktop agent', { userAgentDataMobile: false, userAgent: desktopAgent, narrowCoarseViewport: true }, true],
];

/** Runs the page's inline notice script against fake page objects; reports what it did. */
function runInlineScript(signals: PhoneSignals) {
  const html = readFileSync(fileURLToPath(new URL('../index.html', import.meta.url)), 'utf8');
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((match) => match[1]);
  expect(scripts).toHaveLength(1);

  const classes = new Set<string>();
  let focused = false;
  let clickHandler: (() => void) | undefined;
  let clickOptions: unknown;
  const queries: string[] = [];
  const notice = { classList: { add: (c: string) => classes.add(c), remove: (c: string) => classes.delete(c) } };
  const button = {
    focus: () => (focused = true),
    addEventListener: (type: string, handler: () => void, options: unknown) => {
      if (type === 'click') {
        clickHandler = handler;
        clickOptions = options;
      }
    },
  };
  const document = {
    getElementById: (id: string) => (id === 'mobileDeviceNotice' ? notice : id === 'continueOnPhoneButton' ? button : null),
  };
  const window = {
    matchMedia: (query: string) => {
      queries.push(query);
      return { matches: signals.narrowCoarseViewport };
    },
  };
  const navigator = {
    userAgent: signals.userAgent,
    ...(signals.userAgentDataMobile === undefined ? {} : { userAgentData: { mobile: signals.userAgentDataMobile } }),
  };
  new Function('window', 'document', 'navigator', scripts[0])(window, document, navigator);
  return { shown: classes.has('show'), focused, clickHandler, clickOptions, queries, classes };
}

describe('the inline notice script of index.html', () => {
  it.each(cases)('shows the notice only on a phone: %s', (_name, signals, expected) => {
    const result = runInlineScript(signals);
    expect(result.shown).toBe(expected);
    expect(result.focused).toBe(expected);
    expect(result.queries).toEqual([phoneViewportQuery]);
  });

  it('hides the notice on Continue Anyway, with a handler that runs at most once', () => {
    const result = runInlineScript({ userAgentDataMobile: true, userAgent: desktopAgent, narrowCoarseViewport: false });
    expect(result.clickOptions).toEqual({ once: true });
    result.clickHandler?.();
    expect(result.classes.has('show')).toBe(false);
  });
});
