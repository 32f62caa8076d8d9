import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter } from 'react-router';
import { SignIn, signInTexts } from './SignIn';

type Handler = (path: string, init?: RequestInit) => Response | Promise<Response>;

function stubService(handler: Handler) {
  const stub = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => handler(String(input), init));
  vi.stubGlobal('fetch', stub);
  return stub;
}

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

function renderSignIn() {
  const setToken = vi.fn();
  render(
    <MemoryRouter>
      <SignIn setToken={setToken} />
    </MemoryRouter>,
  );
  return setToken;
}

function submitWith(identifier: string, password: string) {
  fireEvent.change(document.querySelector('[name="identifier"]')!, { target: { value: identifier } });
  fireEvent.change(document.querySelector('[name="password"]')!, { target: { value: password } });
  fireEvent.submit(document.querySelector('form.login-form')!);
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__KELVORA_INTERNALS__;
});

describe('password sign-in', () => {
  it('exchanges the ticket for a token, sending the identifier exactly as typed', async () => {
    const calls = stubService((path) => {
      if (path === '/api/auth/portal-login-ticket') return json({ ticket: 'T-9' });
      if (path === '/api/auth/portal-login-ticket/exchange') return json({ token: 'session-9' });
      return json({ enabled: false });
    });
    const setToken = renderSignIn();
    submitWith('  doctor@kelvora.local ', 'pw');
    await waitFor(() => expect(setToken).toHaveBeenCalledWith('session-9'));
    const posts = calls.mock.calls.filter(([, init]) => init?.method === 'POST');
    expect(JSON.parse(String(posts[0][1]?.body))).toEqual({ identifier: '  doctor@kelvora.local ', password: 'pw' });
    expect(JSON.parse(String(posts[1][1]?.body))).toEqual({ ticket: 'T-9' });
    for (const [, init] of posts) expect(init?.headers).toEqual({ 'Content-Type': 'application/json' });
  });

  it('disables the form while the check runs and ignores a second submission', async () => {
    let answerTicket: (response: Response) => void = () => {};
    const calls = stubService((path) =>
      path === '/api/auth/portal-login-ticket' ? new Promise<Response>((done) => (answerTicket = done)) : json({}),
    );
    renderSignIn();
    submitWith('a', 'b');
    const button = await screen.findByRole('button', { name: signInTexts.checking });
    expect((button as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(document.querySelector('form.login-form')!);
    expect(calls.mock.calls.filter(([path]) => path === '/api/auth/portal-login-ticket')).toHaveLength(1);
    answerTicket(json({ error: 'Only doctors and secretaries can use the portal' }, 403));
    await screen.findByText('بوابة العمل متاحة للطبيب أو السكرتيرة فقط.');
    expect(screen.getByRole('button', { name: signInTexts.submit })).toBeTruthy();
  });

  it.each([
    ['the exchange is refused', { error: 'Account disabled' }, 403, 'تم تعطيل هذا الحساب. تواصل مع الدعم.'],
    ['the exchange answers without a token', {}, 200, signInTexts.signInFailed],
  ])('shows the failure when %s and never signs in', async (_case, exchangeBody, status, shown) => {
    stubService((path) => {
      if (path === '/api/auth/portal-login-ticket') return json({ ticket: 'T' });
      if (path === '/api/auth/portal-login-ticket/exchange') return json(exchangeBody, status);
      return json({ enabled: false });
    });
    const setToken = renderSignIn();
    submitWith('a', 'b');
    await screen.findByText(shown);
    expect(setToken).not.toHaveBeenCalled();
  });

  it("shows the engine's own message for a network failure", async () => {
    stubService(() => {
      throw new TypeError('Failed to fetch');
    });
    renderSignIn();
    submitWith('a', 'b');
    await screen.findByText('Failed to fetch');
  });
});

describe('Google button', () => {
  it('is never set up inside the desktop host, while the divider stays', async () => {
    window.__KELVORA_INTERNALS__ = { invoke: async () => undefined };
    const calls = stubService(() => json({}));
    renderSignIn();
    await new Promise((settle) => setTimeout(settle, 20));
    expect(calls).not.toHaveBeenCalled();
    expect(screen.getByText(signInTexts.divider)).toBeTruthy();
    expect(document.querySelector('.google-signin-wrap.is-hidden')).toBeTruthy();
  });

  it.each([
    ['disabled', { enabled: false, clientId: 'abc' }],
    ['enabled with an empty client id', { enabled: true, clientId: '' }],
  ])('stays hidden when the configuration is %s, loading no script', async (_case, config) => {
    const calls = stubService(() => json(config));
    renderSignIn();
    await waitFor(() => expect(calls).toHaveBeenCalledWith('/api/auth/google/config', expect.anything()));
    await new Promise((settle) => setTimeout(settle, 20));
    expect(document.querySelector('script[data-kelvora-google-identity]')).toBeNull();
    expect(document.querySelector('.google-signin-wrap.is-hidden')).toBeTruthy();
  });
});

describe('Google sign-in', () => {
  afterEach(() => {
    delete window.google;
  });

  it('renders the button and signs in once per running check with the credential', async () => {
    let callback: (response: { credential?: string }) => void = () => {};
    const renderButton = vi.fn();
    window.google = {
      accounts: {
        id: {
          initialize: (config) => {
            expect(config.client_id).toBe('client-1');
            callback = config.callback;
          },
          renderButton,
        },
      },
    };
    let answerGoogle: (response: Response) => void = () => {};
    const calls = stubService((path) =>
      path === '/api/auth/google/config'
        ? json({ enabled: true, clientId: 'client-1' })
        : new Promise<Response>((done) => (answerGoogle = done)),
    );
    const setToken = renderSignIn();
    await waitFor(() => expect(document.querySelector('.google-signin-wrap:not(.is-hidden)')).toBeTruthy());
    expect(renderButton.mock.calls[0][1]).toMatchObject({
      type: 'standard',
      theme: 'outline',
      size: 'large',
      shape: 'rectangular',
      text: 'continue_with',
      locale: 'ar',
    });

    callback({ credential: 'cred-1' });
    await screen.findByText(signInTexts.checkingGoogle);
    callback({ credential: 'cred-2' });
    answerGoogle(json({ token: 'google-session' }));
    await waitFor(() => expect(setToken).toHaveBeenCalledWith('google-session'));
    const posts = calls.mock.calls.filter(([path]) => path === '/api/auth/google');
    expect(posts).toHaveLength(1);
    expect(JSON.parse(String(posts[0][1]?.body))).toEqual({ idToken: 'cred-1', portal: true });
  });
});
