import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import {
  normalizeWhatsAppNumber,
  openWhatsAppChat,
  tryNativeOpen,
  whatsAppAppLink,
  whatsAppWebLink,
  type LauncherPage,
} from './whatsapp';

describe('normalizeWhatsAppNumber', () => {
  it.each([
    ['a national number with its trunk zero', '0944123456', '963944123456'],
    ['the same nine digits without the zero', '944123456', '963944123456'],
    ['"00" then the country code', '00963944123456', '963944123456'],
    ['"+" and the country code', '+963 944 123 456', '963944123456'],
    ['the country code without "+"', '963944123456', '963944123456'],
    ['spaces, dashes and brackets', '(0944) 123-456', '963944123456'],
    ['"00" then another country code', '0044 20 7946 0958', '442079460958'],
    ['another country code', '+44 20 7946 0958', '442079460958'],
    ['eight digits beginning with 9', '94412345', '94412345'],
    ['ten digits beginning with 9', '9441234567', '9441234567'],
    ['nine digits beginning with 8', '844123456', '844123456'],
    ['a landline with its trunk zero', '011 222 3344', '963112223344'],
    ['Arabic-Indic digits only', '٠٩٤٤١٢٣٤٥٦', ''],
    ['no digits at all', 'لا يوجد', ''],
    ['empty text', '', ''],
    ['nothing', undefined, ''],
    ['null', null, ''],
  ])('%s', (_case, phone, expected) => {
    expect(normalizeWhatsAppNumber(phone)).toBe(expected);
  });
});

describe('the two links', () => {
  it.each([
    ['0944123456', 'whatsapp://send?phone=963944123456', 'https://wa.me/963944123456'],
    ['+44 20 7946 0958', 'whatsapp://send?phone=442079460958', 'https://wa.me/442079460958'],
    ['---', '', ''],
  ])('for %s', (phone, app, web) => {
    expect(whatsAppAppLink(phone)).toBe(app);
    expect(whatsAppWebLink(phone, 'https://wa.me')).toBe(web);
  });

  it('the web link takes its address from the settings, with or without a closing slash', () => {
    expect(whatsAppWebLink('0944123456')).toBe('https://wa.me/963944123456');
    expect(whatsAppWebLink('0944123456', 'https://chat.example.test/')).toBe('https://chat.example.test/963944123456');
  });
});

type Bridge = { invoke: Mock<(command: string, args: { url: string }) => Promise<unknown>> };

function installBridge(answer: (url: string) => Promise<unknown>): Bridge {
  const bridge = { invoke: vi.fn(async (_command: string, args: { url: string }) => answer(args.url)) };
  window.__KELVORA_INTERNALS__ = bridge as unknown as KelvoraNativeBridge;
  return bridge;
}

afterEach(() => {
  delete window.__KELVORA_INTERNALS__;
});

describe('tryNativeOpen', () => {
  it('hands the link to open_external_url and answers true when the host opened it', async () => {
    const bridge = installBridge(async () => undefined);
    await expect(tryNativeOpen('whatsapp://send?phone=963944123456')).resolves.toBe(true);
    expect(bridge.invoke).toHaveBeenCalledWith('open_external_url', { url: 'whatsapp://send?phone=963944123456' }, undefined);
  });

  it('answers false and writes the refusal to the console at debug level only', async () => {
    installBridge(async () => {
      throw new Error('unsupported external URL');
    });
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => {});
    const error = vi.spyOn(console, 'error');
    await expect(tryNativeOpen('whatsapp://send?phone=1')).resolves.toBe(false);
    expect(debug).toHaveBeenCalledOnce();
    expect(error).not.toHaveBeenCalled();
  });

  it('answers false in an ordinary browser, where the page has no bridge', async () => {
    await expect(tryNativeOpen('whatsapp://send?phone=963944123456')).resolves.toBe(false);
  });
});

describe('openWhatsAppChat', () => {
  let page: { goTo: Mock<LauncherPage['goTo']>; openWindow: Mock<LauncherPage['openWindow']> };
  let callbacks: { onMissingPhone: Mock<() => void>; onFallback: Mock<() => void> };

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'debug').mockImplementation(() => {});
    page = { goTo: vi.fn(), openWindow: vi.fn() };
    callbacks = { onMissingPhone: vi.fn(), onFallback: vi.fn() };
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it('inside the host: the application link alone, no fallback, nothing in the page', async () => {
    const bridge = installBridge(async () => undefined);
    await expect(openWhatsAppChat('0944123456', callbacks, page)).resolves.toBe(true);
    expect(bridge.invoke.mock.calls.map((call) => call[1])).toEqual([{ url: 'whatsapp://send?phone=963944123456' }]);
    vi.advanceTimersByTime(5_000);
    expect(callbacks.onFallback).not.toHaveBeenCalled();
    expect(page.goTo).not.toHaveBeenCalled();
    expect(page.openWindow).not.toHaveBeenCalled();
  });

  it('inside the host: the web link after the application link failed, with the fallback', async () => {
    const bridge = installBridge(async (url) => {
      if (url.startsWith('whatsapp:')) throw new Error('external opener exited with status: exit code: 4');
    });
    await expect(openWhatsAppChat('0944123456', callbacks, page)).resolves.toBe(true);
    expect(bridge.invoke.mock.calls.map((call) => call[1])).toEqual([
      { url: 'whatsapp://send?phone=963944123456' },
      { url: 'https://wa.me/963944123456' },
    ]);
    expect(callbacks.onFallback).toHaveBeenCalledOnce();
    expect(page.goTo).not.toHaveBeenCalled();
  });

  it('a phone without digits: onMissingPhone, false, and nothing is tried', async () => {
    const bridge = installBridge(async () => undefined);
    await expect(openWhatsAppChat(' - ', callbacks, page)).resolves.toBe(false);
    expect(callbacks.onMissingPhone).toHaveBeenCalledOnce();
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(page.goTo).not.toHaveBeenCalled();
  });

  describe('in the page (no host, or the host refused both links)', () => {
    function setVisibility(state: DocumentVisibilityState) {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
    }

    afterEach(() => {
      // Back to jsdom's own property on the prototype.
      delete (document as { visibilityState?: unknown }).visibilityState;
    });

    it.each([
      ['no host at all', false],
      ['a host that refuses both links', true],
    ])('%s: the application link at once, and the web window 1.8 s later when the page kept focus', async (_case, host) => {
      if (host) {
        installBridge(async () => {
          throw new Error('unsupported external URL');
        });
      }
      setVisibility('visible');
      await expect(openWhatsAppChat('0944123456', callbacks, page)).resolves.toBe(true);
      expect(page.goTo).toHaveBeenCalledWith('whatsapp://send?phone=963944123456');
      vi.advanceTimersByTime(1_799);
      expect(page.openWindow).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(page.openWindow).toHaveBeenCalledWith('https://wa.me/963944123456', 'noopener,noreferrer');
      expect(callbacks.onFallback).toHaveBeenCalledOnce();
    });

    it.each([
      ['the window loses focus', () => window.dispatchEvent(new Event('blur'))],
      [
        'the document becomes hidden',
        () => {
          setVisibility('hidden');
          document.dispatchEvent(new Event('visibilitychange'));
          setVisibility('visible');
        },
      ],
    ])('%s within 1.8 s: no web window and no fallback', async (_case, leave) => {
      setVisibility('visible');
      await openWhatsAppChat('0944123456', callbacks, page);
      vi.advanceTimersByTime(1_000);
      leave();
      vi.advanceTimersByTime(5_000);
      expect(page.openWindow).not.toHaveBeenCalled();
      expect(callbacks.onFallback).not.toHaveBeenCalled();
    });

    it('a visibility event that leaves the document visible does not count as leaving', async () => {
      setVisibility('visible');
      await openWhatsAppChat('0944123456', callbacks, page);
      document.dispatchEvent(new Event('visibilitychange'));
      vi.advanceTimersByTime(1_800);
      expect(page.openWindow).toHaveBeenCalledOnce();
    });

    it('a document hidden when the timer fires opens no window', async () => {
      setVisibility('visible');
      await openWhatsAppChat('0944123456', callbacks, page);
      setVisibility('hidden');
      vi.advanceTimersByTime(1_800);
      expect(page.openWindow).not.toHaveBeenCalled();
      expect(callbacks.onFallback).not.toHaveBeenCalled();
    });

    it('stops listening once the timer has fired', async () => {
      setVisibility('visible');
      const removeWindow = vi.spyOn(window, 'removeEventListener');
      const removeDocument = vi.spyOn(document, 'removeEventListener');
      await openWhatsAppChat('0944123456', callbacks, page);
      vi.advanceTimersByTime(1_800);
      expect(removeWindow).toHaveBeenCalledWith('blur', expect.any(Function));
      expect(removeDocument).toHaveBeenCalledWith('visibilitychange', expect.any(Function));
    });
  });
});
