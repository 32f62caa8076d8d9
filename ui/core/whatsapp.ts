// Opens a WhatsApp chat with a patient: through the desktop host's native opener when there is one,
// otherwise by pointing the page at the WhatsApp application link and, when nothing takes it over,
// by opening WhatsApp's web click-to-chat page. Phone numbers get Syrian defaults.
import { isDesktopHost } from './desktop';
import { invokeNative } from './native';
import { settings } from './settings';

const SYRIA = '963';
const APP_LINK_PREFIX = 'whatsapp://send?phone=';

/** How long the in-page attempt waits for the window to lose focus before it opens the web page. */
export const WEB_FALLBACK_DELAY_MS = 1_800;
export const WEB_WINDOW_FEATURES = 'noopener,noreferrer';

/** The international number (digits only, no "+" or leading zeros) for a phone typed anywhere, or empty. */
export function normalizeWhatsAppNumber(phone: string | null | undefined): string {
  let digits = (phone ?? '').replace(/[^0-9]/g, '');
  if (digits === '') return '';
  if (digits.startsWith('00')) digits = digits.slice(2);
  if (digits.startsWith(SYRIA)) return digits;
  // A national number with its trunk zero.
  if (digits.startsWith('0')) return SYRIA + digits.slice(1);
  // A Syrian mobile number written without its zero.
  if (digits.length === 9 && digits.startsWith('9')) return SYRIA + digits;
  return digits;
}

export function whatsAppAppLink(phone: string | null | undefined): string {
  const number = normalizeWhatsAppNumber(phone);
  return number ? APP_LINK_PREFIX + number : '';
}

export function whatsAppWebLink(phone: string | null | undefined, webAddress: string = settings.whatsAppWebAddress): string {
  const number = normalizeWhatsAppNumber(phone);
  return number ? `${webAddress.replace(/\/+$/, '')}/${number}` : '';
}

/**
 * Hands a link to the desktop host's opener. True when the host ran it; false in an ordinary browser
 * (no bridge, so the bridge module is never loaded) or when the host refused the link or its opener
 * failed. Failures only move the launcher on to its next attempt, so they are never shown.
 */
export async function tryNativeOpen(url: string): Promise<boolean> {
  if (!isDesktopHost()) return false;
  try {
    await invokeNative('open_external_url', { url });
    return true;
  } catch (failure) {
    console.debug('open_external_url did not open the link', failure);
    return false;
  }
}

export interface WhatsAppCallbacks {
  /** The phone holds no digits. */
  onMissingPhone?: () => void;
  /** The web click-to-chat page had to be used. */
  onFallback?: () => void;
}

/** What the in-page attempt does to the page; a test gives its own. */
export interface LauncherPage {
  goTo(url: string): void;
  openWindow(url: string, features: string): void;
}

const browserPage: LauncherPage = {
  goTo(url) {
    window.location.href = url;
  },
  openWindow(url, features) {
    window.open(url, '_blank', features);
  },
};

/**
 * The page cannot know whether the WhatsApp application took the link: losing focus or visibility
 * within the delay counts as taken; otherwise the web page is opened too.
 */
function attemptInPage(appLink: string, webLink: string, onFallback: (() => void) | undefined, page: LauncherPage): void {
  let leftPage = false;
  const stopListening = () => {
    window.removeEventListener('blur', onLeave);
    document.removeEventListener('visibilitychange', onVisibility);
  };
  // Started before the page is pointed at the link, so that a leave reported at once cancels it.
  const timer = setTimeout(() => {
    stopListening();
    if (leftPage || document.visibilityState !== 'visible') return;
    page.openWindow(webLink, WEB_WINDOW_FEATURES);
    onFallback?.();
  }, WEB_FALLBACK_DELAY_MS);
  function onLeave() {
    leftPage = true;
    stopListening();
    clearTimeout(timer);
  }
  function onVisibility() {
    if (document.visibilityState === 'hidden') onLeave();
  }
  window.addEventListener('blur', onLeave, { once: true });
  document.addEventListener('visibilitychange', onVisibility);
  page.goTo(appLink);
}

/**
 * True when an attempt was started (the answer does not wait for the in-page attempt's timer);
 * false when the phone yields no number.
 */
export async function openWhatsAppChat(
  phone: string | null | undefined,
  callbacks: WhatsAppCallbacks = {},
  page: LauncherPage = browserPage,
): Promise<boolean> {
  const appLink = whatsAppAppLink(phone);
  const webLink = whatsAppWebLink(phone);
  if (!appLink || !webLink) {
    callbacks.onMissingPhone?.();
    return false;
  }
  if (await tryNativeOpen(appLink)) return true;
  if (await tryNativeOpen(webLink)) {
    callbacks.onFallback?.();
    return true;
  }
  attemptInPage(appLink, webLink, callbacks.onFallback, page);
  return true;
}
