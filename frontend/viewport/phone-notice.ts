// Whether the page should ask the user to switch to a computer. The page's
// inline script makes this decision while the markup is read (before any module
// runs) and mirrors this function; phone-notice.test.ts holds the two together.

export const phoneUserAgentPattern = /Android.*Mobile|iPhone|iPod|Windows Phone|IEMobile|Opera Mini/i;
export const phoneViewportQuery = '(max-width: 700px) and (pointer: coarse)';

export interface PhoneSignals {
  /** `navigator.userAgentData.mobile`; undefined where the browser has no user-agent data. */
  userAgentDataMobile: unknown;
  userAgent: string;
  /** Whether `phoneViewportQuery` matches. */
  narrowCoarseViewport: boolean;
}

export function looksLikePhone(signals: PhoneSignals): boolean {
  return (
    signals.userAgentDataMobile === true ||
    phoneUserAgentPattern.test(signals.userAgent) ||
    signals.narrowCoarseViewport
  );
}
