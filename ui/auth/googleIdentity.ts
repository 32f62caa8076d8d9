// Google Identity Services: its client script is loaded on demand, once per page, and only outside
// the desktop host (whose policy refuses outside scripts).
import { settings } from '../core/settings';

export const GOOGLE_SCRIPT_MARKER = 'data-kelvora-google-identity';

export interface GoogleCredentialResponse {
  credential?: string;
}

export interface GoogleAccountsId {
  initialize(config: { client_id: string; callback: (response: GoogleCredentialResponse) => void }): void;
  renderButton(parent: HTMLElement, options: Record<string, unknown>): void;
}

declare global {
  interface Window {
    google?: { accounts?: { id?: GoogleAccountsId } };
  }
}

export function googleAccountsId(): GoogleAccountsId | undefined {
  return window.google?.accounts?.id;
}

// Shared by every caller, whether it succeeded or failed: a failed load is not retried until the
// page is loaded again.
let loading: Promise<void> | undefined;

function settleOn(script: HTMLScriptElement, resolve: () => void, reject: (error: Error) => void): void {
  script.addEventListener('load', () => resolve(), { once: true });
  script.addEventListener('error', () => reject(new Error('The Google Identity Services script did not load')), {
    once: true,
  });
}

export function loadGoogleIdentityScript(): Promise<void> {
  if (googleAccountsId()) return Promise.resolve();
  loading ??= new Promise<void>((resolve, reject) => {
    const existing = document.querySelector<HTMLScriptElement>(`script[${GOOGLE_SCRIPT_MARKER}]`);
    if (existing) {
      settleOn(existing, resolve, reject);
      return;
    }
    const script = document.createElement('script');
    script.src = settings.googleIdentityScriptUrl;
    script.async = true;
    script.defer = true;
    script.setAttribute(GOOGLE_SCRIPT_MARKER, 'true');
    settleOn(script, resolve, reject);
    document.head.appendChild(script);
  });
  return loading;
}

export const GOOGLE_BUTTON_MAX_WIDTH = 360;

/** Google's button width for the room available: whole pixels, at least 1, at most 360. */
export function googleButtonWidth(available: number): number {
  if (!Number.isFinite(available)) return GOOGLE_BUTTON_MAX_WIDTH;
  return Math.min(GOOGLE_BUTTON_MAX_WIDTH, Math.max(1, Math.floor(available)));
}

/** The inner width, less padding, of the sign-in card around `element`; 360 without a card. */
export function availableCardWidth(element: Element): number {
  const card = element.closest('.login-card');
  if (!card) return GOOGLE_BUTTON_MAX_WIDTH;
  const style = window.getComputedStyle(card);
  const px = (value: string) => Number.parseFloat(value) || 0;
  // The bounding box keeps fractions of a pixel that clientWidth would round away.
  const outer = card.getBoundingClientRect().width;
  return (
    outer - px(style.borderLeftWidth) - px(style.borderRightWidth) - px(style.paddingLeft) - px(style.paddingRight)
  );
}
