import { QueryClient, QueryClientProvider, onlineManager } from '@tanstack/react-query';
import { PersistQueryClientProvider } from '@tanstack/react-query-persist-client';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { MemoryRouter, Navigate, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { enqueueChatMessage } from '../../communication/queuedMessages';
import { enqueueShiftsUpdate, type ShiftsUpdateEntry } from '../../team/outboxKinds';
import { enqueueStatusChange, enqueueWalkIn } from '../../appointments/outboxKinds';
import { readOutbox } from '../../core/offline/outbox';
import type { Workspace } from '../../core/records';
import { createPortalQueryClient } from '../../core/queryClient';
import { applySessionToken } from '../../core/session';
import { holdSessionToken } from '../../core/sessionToken';
import { readSetAside } from '../../core/offline/setAside';
import { loadSignedInScreens } from '../screens';
import { refusalTexts } from './RefusalCard';
import { SyncBanner } from './SyncBanner';
import { WorkspaceShell } from './WorkspaceShell';

const doctorWorkspace: Workspace = {
  staff: { uid: 'u-laila', role: 'doctor', name: 'ليلى' },
  doctor: {
    id: 5,
    name: 'د. ليلى حسن',
    publicationStatus: 'approved',
    clinics: [
      { id: 1, name: 'أ' },
      { id: 2, name: 'ب' },
    ],
    shifts: [],
  },
  metrics: { pendingAppointments: 3, guestPendingAppointments: 2 },
  appointments: [],
};

const secretaryWorkspace: Workspace = {
  ...doctorWorkspace,
  staff: { uid: 'u-sara', role: 'secretary', name: 'سارة' },
};

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname}</output>;
}

/** The root element's part: the token, its clean-up at sign-out, and the top-level routes. */
function Harness({ queryClient, setTokenSpy }: { queryClient: QueryClient; setTokenSpy: (t: string) => void }) {
  const [token, setTokenState] = useState('tok');
  useEffect(() => applySessionToken(token, queryClient), [token, queryClient]);
  const setToken = (next: string) => {
    setTokenSpy(next);
    setTokenState(next);
  };
  return (
    <Routes>
      <Route path="/login" element={<p>login</p>} />
      <Route
        path="/dashboard/*"
        element={token ? <WorkspaceShell token={token} setToken={setToken} /> : <Navigate to="/login" replace />}
      />
    </Routes>
  );
}

type WorkspaceAnswer = Workspace | number | 'no data' | 'no network';

function answerWorkspace(answer: WorkspaceAnswer) {
  const fetchMock = vi.fn(async (path: string) => {
    if (path !== '/api/portal/workspace') return new Response('{}', { status: 200 });
    if (answer === 'no network') throw new TypeError('Failed to fetch');
    if (answer === 'no data') return new Response('{}', { status: 200 });
    return typeof answer === 'number'
      ? new Response('{}', { status: answer })
      : new Response(JSON.stringify({ data: answer }), { status: 200 });
  });
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

function renderShell(path = '/dashboard', answer: WorkspaceAnswer = doctorWorkspace, cached?: Workspace) {
  const fetchMock = answerWorkspace(answer);
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, retryDelay: 0 } } });
  if (cached) queryClient.setQueryData(['workspace'], cached);
  const setToken = vi.fn();
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter initialEntries={[path]}>
        <Harness queryClient={queryClient} setTokenSpy={setToken} />
        <Where />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return { fetchMock, setToken, queryClient };
}

function navItem(label: string): HTMLElement {
  return screen.getByText(label, { selector: '.sidebar-nav-label' }).closest('a')!;
}

function badgeOf(label: string): string | null {
  return navItem(label).querySelector('.sidebar-nav-badge')?.textContent ?? null;
}

// The pages are fetched on first use; here all of them at once beforehand, as a signed-in page does
// while idle, so that each case waits for its page and not for the test runner's first import.
beforeAll(() => loadSignedInScreens(), 30_000);

beforeEach(() => {
  window.localStorage.clear();
  // Offline unless a test says otherwise, so that the sync driver leaves the queue alone.
  vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
});

afterEach(() => {
  cleanup();
  // The query library's online state is shared by every client of the run.
  onlineManager.setOnline(true);
});

const flushEffects = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));

/**
 * The shell under a root that keeps, like the real one, the set-aside work for the one sign-out that
 * asks for it; gives the list of setToken calls.
 */
function renderKeepingSetAside(queryClient: QueryClient): unknown[][] {
  const setTokenCalls: unknown[][] = [];
  function Root() {
    const [token, setTokenState] = useState('tok');
    const [keep, setKeep] = useState(false);
    useEffect(() => applySessionToken(token, queryClient, keep), [token, keep]);
    return (
      <Routes>
        <Route path="/login" element={<p>login</p>} />
        <Route
          path="/dashboard/*"
          element={
            token ? (
              <WorkspaceShell
                token={token}
                setToken={(next, options) => {
                  setTokenCalls.push([next, options]);
                  setKeep(options?.keepSetAside === true);
                  setTokenState(next);
                }}
              />
            ) : (
              <Navigate to="/login" replace />
            )
          }
        />
      </Routes>
    );
  }
  render(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter initialEntries={['/dashboard']}>
        <Root />
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return setTokenCalls;
}

describe('workspace shell', () => {
  it('shows the loading skeleton, then the frame with the sidebar and the page', async () => {
    renderShell();
    expect(document.querySelector('.sidebar.skeleton-sidebar')).not.toBeNull();
    expect(document.querySelectorAll('.skeleton-nav-item')).toHaveLength(8);
    expect(document.querySelectorAll('.metric-card')).toHaveLength(4);
    expect(document.querySelectorAll('tbody tr')).toHaveLength(5);
    expect(document.querySelectorAll('.readiness-item')).toHaveLength(4);

    await screen.findByRole('heading', { name: 'د. ليلى حسن' });
    expect(screen.getByText('طبيب - ليلى')).toBeTruthy();
    expect(document.querySelector('aside.sidebar + main.main-content')).not.toBeNull();
    expect(screen.getByRole('navigation', { name: 'تنقل لوحة العمل' })).toBeTruthy();
    const home = screen.getByText('فتح الموقع العام').closest('a')!;
    expect(home.className).toBe('btn btn-ghost sidebar-home-link');
    expect(home.getAttribute('href')).toBeTruthy();
  });

  it.each<[string, Workspace, Record<string, string | null>]>([
    [
      'an approved doctor with two clinics and no templates',
      doctorWorkspace,
      {
        'نظرة عامة': '1',
        'جاهزية العيادة': '1',
        المواعيد: '5',
        الدردشة: null,
        'سجل المريض': null,
        'الملف المهني': '1',
        العيادات: '2',
        'الجدول الأسبوعي': '!',
        'فريق العمل': null,
      },
    ],
    [
      'a ready doctor with no waiting appointments',
      {
        ...doctorWorkspace,
        doctor: { ...doctorWorkspace.doctor, shifts: [{ id: 1, clinicId: 1, days: [], startTime: '09:00', endTime: '10:00' }] },
        metrics: { pendingAppointments: 0, guestPendingAppointments: 0 },
      },
      { 'نظرة عامة': null, 'جاهزية العيادة': null, المواعيد: null, 'الملف المهني': null, العيادات: '2', 'الجدول الأسبوعي': '1' },
    ],
    [
      'an unpublished doctor without clinics, templates or metrics',
      { staff: { role: 'doctor', name: 'س' }, doctor: { id: 1, name: 'د. س', publicationStatus: 'draft' } },
      { 'نظرة عامة': '3', 'جاهزية العيادة': '3', المواعيد: null, 'الملف المهني': '3', العيادات: '!', 'الجدول الأسبوعي': '!' },
    ],
  ])('sidebar badges for %s', async (_name, workspace, badges) => {
    renderShell('/dashboard', workspace);
    await screen.findByRole('navigation', { name: 'تنقل لوحة العمل' });
    for (const [label, badge] of Object.entries(badges)) expect(badgeOf(label), label).toBe(badge);
  });

  it('gives a secretary her own line, no staff item, and an empty page area on /dashboard/staff', async () => {
    renderShell('/dashboard/staff', secretaryWorkspace);
    await screen.findByText('سكرتيرة - سارة');
    expect(screen.queryByText('فريق العمل')).toBeNull();
    expect(document.querySelector('main.main-content')!.children).toHaveLength(0);
  });

  it.each([
    ['/dashboard/', 'نظرة عامة'],
    ['/dashboard', 'نظرة عامة'],
    ['/dashboard/chats?peerUid=p1&peerName=x', 'الدردشة'],
    ['/dashboard/shifts', 'الجدول الأسبوعي'],
  ])('on %s only the item %s is active', async (path, label) => {
    renderShell(path);
    await screen.findByRole('navigation', { name: 'تنقل لوحة العمل' });
    const active = Array.from(document.querySelectorAll('.sidebar-nav-item.is-active'));
    expect(active).toEqual([navItem(label)]);
  });

  it('shows the page of the route with its title', async () => {
    renderShell('/dashboard/clinics');
    const heading = await screen.findByRole('heading', { name: 'العيادات' });
    expect(heading.closest('main.main-content')).not.toBeNull();
  });

  it.each<[string, WorkspaceAnswer]>([
    ['the load fails', 500],
    ['the answer holds no Workspace', 'no data'],
    ['the client starts offline with nothing cached', 'no network'],
  ])('shows the error frame when %s', async (_name, answer) => {
    const { fetchMock } = renderShell('/dashboard', answer);
    const frame = await screen.findByText('خطأ في تحميل البيانات');
    expect(frame.className).toBe('app-container app-centered-state');
    // Two retries, as for any failed load.
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });

  it('shows the skeleton, never the error frame, while the stored copy is being restored', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    answerWorkspace(doctorWorkspace);
    let release!: () => void;
    const restored = new Promise<void>((resolve) => (release = resolve));
    const persister = {
      persistClient: vi.fn(),
      removeClient: vi.fn(),
      restoreClient: vi.fn(async () => {
        await restored;
        return undefined;
      }),
    };
    const queryClient = createPortalQueryClient();
    render(
      <PersistQueryClientProvider client={queryClient} persistOptions={{ persister }}>
        <MemoryRouter initialEntries={['/dashboard']}>
          <Harness queryClient={queryClient} setTokenSpy={vi.fn()} />
        </MemoryRouter>
      </PersistQueryClientProvider>,
    );
    await flushEffects();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('.sidebar.skeleton-sidebar')).not.toBeNull();
    release();
    await screen.findByRole('heading', { name: 'د. ليلى حسن' });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a start offline waits with the skeleton and loads the Workspace as soon as the network returns', async () => {
    const fetchMock = answerWorkspace(doctorWorkspace);
    const queryClient = createPortalQueryClient();
    render(
      <QueryClientProvider client={queryClient}>
        <MemoryRouter initialEntries={['/dashboard']}>
          <Harness queryClient={queryClient} setTokenSpy={vi.fn()} />
        </MemoryRouter>
      </QueryClientProvider>,
    );
    await flushEffects();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('.sidebar.skeleton-sidebar')).not.toBeNull();

    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    act(() => {
      window.dispatchEvent(new Event('online'));
    });
    await screen.findByRole('heading', { name: 'د. ليلى حسن' });
    expect(fetchMock).toHaveBeenCalledWith('/api/portal/workspace', expect.anything());
  });

  it('starting offline with a cached Workspace shows the frame at once', () => {
    renderShell('/dashboard', 'no network', secretaryWorkspace);
    expect(screen.getByText('سكرتيرة - سارة')).toBeTruthy();
    expect(document.querySelector('.skeleton')).toBeNull();
  });

  it('a Workspace answered 401 signs out to /login with the Outbox emptied', async () => {
    enqueueStatusChange({ id: 1, status: 'pending' }, 'confirmed', '');
    const { setToken, fetchMock } = renderShell('/dashboard', 401);
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/login'));
    expect(setToken).toHaveBeenCalledWith('');
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(readOutbox()).toEqual([]);
  });

  it.each([
    [401, 'kept aside for the account', { account: 'u-sara', entries: 2 }],
    [403, 'cleared with the session', null],
  ])('a Workspace reload answered %i with work queued: the work is %s', async (status, _name, expected) => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    enqueueStatusChange({ id: 1, status: 'pending' }, 'confirmed', '');
    enqueueChatMessage('c1', 'نص', 'u');
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    // The stored copy is stale, so the shell reloads it at once.
    queryClient.setQueryData(['workspace'], { ...secretaryWorkspace, staff: { ...secretaryWorkspace.staff, uid: 'u-sara' } }, { updatedAt: 0 });
    const offline = vi.fn(async () => {
      throw new TypeError('Failed to fetch');
    });
    vi.stubGlobal('fetch', vi.fn(async (path: string) => (path === '/api/portal/workspace' ? new Response('{}', { status }) : offline())));
    const setTokenCalls = renderKeepingSetAside(queryClient);
    await screen.findByText('login');
    expect(readOutbox()).toEqual([]);
    const aside = readSetAside();
    expect(aside && { account: aside.account, entries: aside.entries.length }).toEqual(expected);
    expect(setTokenCalls).toEqual([['', { keepSetAside: status === 401 }]]);
  });

  it('a queued change is kept aside for its account when the Workspace reload and its replay are both answered 401 at once', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    const queued = enqueueStatusChange({ id: 1, status: 'pending' }, 'confirmed', '');
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    queryClient.setQueryData(['workspace'], secretaryWorkspace, { updatedAt: 0 });
    // Both requests wait for one moment and are refused together, as on a desk busy when the network returned.
    let refuseBoth!: () => void;
    const together = new Promise<void>((resolve) => (refuseBoth = resolve));
    const asked: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (path: string) => {
        asked.push(path);
        await together;
        return new Response('{}', { status: 401 });
      }),
    );
    renderKeepingSetAside(queryClient);
    await waitFor(() => expect(asked.sort()).toEqual(['/api/appointments/1/status', '/api/portal/workspace']));
    refuseBoth();
    await screen.findByText('login');
    expect(readOutbox()).toEqual([]);
    expect(readSetAside()).toEqual({ account: 'u-sara', accountName: 'سارة', entries: [queued] });
  });

  it('counts the queued staff entries in the banner, not the chat messages', async () => {
    enqueueWalkIn(
      { patientName: 'ز', patientPhone: '1', clinicId: 1, appointmentDate: '2026-12-20', appointmentTime: '09:00' },
      doctorWorkspace,
    );
    enqueueStatusChange({ id: 1, status: 'pending' }, 'confirmed', '');
    enqueueChatMessage('c1', 'نص', 'u');
    renderShell();
    const count = await screen.findByText('2 تغييرات محفوظة بانتظار الإنترنت');
    expect(count.tagName).toBe('STRONG');
    const banner = count.closest('.portal-sync-banner') as HTMLElement;
    expect(within(banner).getByText('سيتم إرسالها تلقائياً عند عودة الاتصال.')).toBeTruthy();
  });

  it('shows each entry refused during a replay in the refusal card under the banner; "تم" dismisses its row', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    holdSessionToken('tok');
    enqueueWalkIn(
      { patientName: 'زائر', patientPhone: '1', clinicId: 1, appointmentDate: '2026-12-20', appointmentTime: '09:00' },
      doctorWorkspace,
    );
    enqueueStatusChange(
      { id: 9, status: 'pending', patientName: 'منى', appointmentDate: '2026-12-21T00:00:00.000Z', appointmentTime: '11:30' },
      'confirmed',
      '',
    );
    enqueueShiftsUpdate([], '/api/profile/doctor', 'x');
    const refusals: Record<string, [number, string]> = {
      '/api/appointments/walk-in': [409, '{"error":"This time slot is already booked"}'],
      '/api/appointments/9/status': [404, '{"error":"Appointment not found"}'],
      '/api/profile/doctor': [400, '{}'],
    };
    vi.stubGlobal(
      'fetch',
      vi.fn(async (path: string) => {
        if (path === '/api/portal/workspace') return new Response(JSON.stringify({ data: doctorWorkspace }));
        const [status, body] = refusals[path];
        return new Response(body, { status });
      }),
    );
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    render(
      <QueryClientProvider client={queryClient}>
        <MemoryRouter initialEntries={['/dashboard']}>
          <Harness queryClient={queryClient} setTokenSpy={vi.fn()} />
          <Where />
        </MemoryRouter>
      </QueryClientProvider>,
    );
    const card = await screen.findByRole('region', { name: refusalTexts.title });
    const rows = () => [...card.querySelectorAll('.portal-refusal-row')].map((row) => row.querySelector('.portal-refusal-label')!.textContent);
    await waitFor(() => expect(rows()).toEqual(['زائر - 2026-12-20 - 09:00', 'منى - 2026-12-21 - 11:30', 'القالب الأسبوعي']));
    expect(card.previousElementSibling?.className ?? '').not.toContain('portal-refusal');
    expect(within(card).getByText('تعذر العثور على الموعد.')).toBeTruthy();
    expect(within(card).getAllByRole('button', { name: refusalTexts.rebook })).toHaveLength(1);
    expect(readOutbox()).toEqual([]);

    fireEvent.click(within(card).getAllByRole('button', { name: 'تم' })[1]);
    expect(rows()).toEqual(['زائر - 2026-12-20 - 09:00', 'القالب الأسبوعي']);

    // Booking the refused walk-in again opens the walk-in form on the board, filled from it.
    fireEvent.click(within(card).getByRole('button', { name: refusalTexts.rebook }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/dashboard/appointments'));
    expect(await screen.findByDisplayValue('زائر')).toBeTruthy();
    expect(screen.getByDisplayValue('09:00')).toBeTruthy();
    holdSessionToken('');
    // The board's calendar takes a while to lay out under jsdom.
  }, 20_000);

  it('re-reads the queue when another window changes local storage', async () => {
    renderShell();
    await screen.findByRole('navigation', { name: 'تنقل لوحة العمل' });
    expect(document.querySelector('.portal-sync-banner')).toBeNull();
    enqueueStatusChange({ id: 1, status: 'pending' }, 'confirmed', '');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage'));
    });
    expect(screen.getByText('1 تغييرات محفوظة بانتظار الإنترنت')).toBeTruthy();
  });
});

describe('sync banner', () => {
  it.each([
    ['a count wins over the notice', 2, 'تمت مزامنة تغييرات العمل المحفوظة.', ['2 تغييرات محفوظة بانتظار الإنترنت', 'سيتم إرسالها تلقائياً عند عودة الاتصال.']],
    ['the notice alone when nothing is queued', 0, 'تمت مزامنة تغييرات العمل المحفوظة.', ['تمت مزامنة تغييرات العمل المحفوظة.']],
    ['nothing without count or notice', 0, '', null],
  ])('%s', (_name, count, notice, lines) => {
    const { container } = render(<SyncBanner pendingCount={count} notice={notice} />);
    const banner = container.querySelector('.portal-sync-banner');
    if (lines === null) expect(banner).toBeNull();
    else expect(Array.from(banner!.children).map((c) => c.textContent)).toEqual(lines);
  });
});

describe('sign-out from the sidebar', () => {
  async function clickSignOut() {
    fireEvent.click(await screen.findByText('تسجيل الخروج'));
  }

  it('asks with the count of unsent entries and keeps everything on Cancel', async () => {
    enqueueStatusChange({ id: 1, status: 'pending' }, 'confirmed', '');
    enqueueStatusChange({ id: 2, status: 'pending' }, 'cancelled', '');
    enqueueChatMessage('c1', 'نص', 'u');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const { setToken } = renderShell();
    await clickSignOut();

    expect(confirm).toHaveBeenCalledWith('لديك 3 تغييرات لم تُرسل بعد وستُحذف عند تسجيل الخروج، هل تريد تسجيل الخروج؟');
    expect(setToken).not.toHaveBeenCalled();
    expect(readOutbox()).toHaveLength(3);
    expect(screen.getByTestId('where').textContent).toBe('/dashboard');
  });

  it('signs out after OK, clearing the Outbox', async () => {
    enqueueChatMessage('c1', 'نص', 'u');
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { setToken, fetchMock } = renderShell();
    await clickSignOut();
    expect(setToken).toHaveBeenCalledWith('');
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/login'));
    expect(readOutbox()).toEqual([]);
    // The session also ends on the service, best effort.
    expect(fetchMock).toHaveBeenCalledWith('/api/auth/sign-out', expect.objectContaining({ method: 'POST' }));
  });

  it('asks nothing when nothing is queued', async () => {
    const confirm = vi.spyOn(window, 'confirm');
    const { setToken } = renderShell();
    await clickSignOut();
    expect(confirm).not.toHaveBeenCalled();
    expect(setToken).toHaveBeenCalledWith('');
  });
});

describe('sync driver triggers', () => {
  it('replays on first draw and on each page change while online', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    const patches: string[] = [];
    const fetchMock = vi.fn(async (path: string, init?: RequestInit) => {
      if (path === '/api/portal/workspace') {
        return new Response(JSON.stringify({ data: doctorWorkspace }), { status: 200 });
      }
      patches.push(`${init?.method} ${path}`);
      return new Response('{}', { status: 503 });
    });
    vi.stubGlobal('fetch', fetchMock);
    enqueueStatusChange({ id: 9, status: 'pending' }, 'confirmed', '');
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, retryDelay: 0 } } });
    render(
      <QueryClientProvider client={queryClient}>
        <MemoryRouter initialEntries={['/dashboard']}>
          <Harness queryClient={queryClient} setTokenSpy={() => undefined} />
        </MemoryRouter>
      </QueryClientProvider>,
    );
    await waitFor(() => expect(patches).toHaveLength(1));
    // The failure is shown as the notice, but the count of the queued entry wins in the banner.
    await screen.findByText('1 تغييرات محفوظة بانتظار الإنترنت');
    fireEvent.click(navItem('العيادات'));
    await waitFor(() => expect(patches).toHaveLength(2));
    expect(patches[1]).toBe('PATCH /api/appointments/9/status');
    expect(readOutbox()).toHaveLength(1);
  });

  /**
   * The weekly schedule in the shell, signed in and online; the Workspace holds `shifts` (its loads
   * after the first get no answer when `reloadsFail`), and every template save goes to `save`.
   */
  async function showSchedule(shifts: unknown[], reloadsFail: boolean, save: (body: unknown) => Response) {
    holdSessionToken('tok');
    let workspaceLoads = 0;
    vi.stubGlobal(
      'fetch',
      vi.fn(async (path: string, init?: RequestInit) => {
        if (path === '/api/portal/workspace') {
          workspaceLoads += 1;
          if (reloadsFail && workspaceLoads > 1) throw new TypeError('Failed to fetch');
          return new Response(JSON.stringify({ data: { ...doctorWorkspace, doctor: { ...doctorWorkspace.doctor, shifts } } }));
        }
        if (path === '/api/secretaries') return new Response(JSON.stringify({ data: [] }));
        return save(JSON.parse(String(init?.body)));
      }),
    );
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false, retryDelay: 0 } } });
    render(
      <QueryClientProvider client={queryClient}>
        <MemoryRouter initialEntries={['/dashboard/shifts']}>
          <Harness queryClient={queryClient} setTokenSpy={() => undefined} />
        </MemoryRouter>
      </QueryClientProvider>,
    );
    await screen.findByRole('button', { name: 'إضافة قالب أسبوعي' });
    return { workspaceLoads: () => workspaceLoads };
  }

  async function addFridayTemplate() {
    fireEvent.click(screen.getByRole('button', { name: 'إضافة قالب أسبوعي' }));
    const editor = await screen.findByRole('dialog');
    fireEvent.click(within(editor).getByRole('button', { name: 'الجمعة' }));
    fireEvent.click(within(editor).getByRole('button', { name: 'إضافة القالب' }));
  }

  it('a template list saved online is what the next change builds on, even before the Workspace reloads', async () => {
    // The reload after the save got no answer and the network then went: the next change, queued
    // offline, must not start from the list as it stood before the save (it would undo that save).
    let online = true;
    vi.spyOn(navigator, 'onLine', 'get').mockImplementation(() => online);
    const morning = { id: 31, clinicId: 1, days: ['الأحد'], startTime: '09:00', endTime: '13:00', secretaries: [] };
    const saved: unknown[] = [];
    const desk = await showSchedule([morning], true, (body) => {
      saved.push(body);
      return new Response('{}', { status: 200 });
    });
    fireEvent.click(screen.getByRole('button', { name: 'تعديل' }));
    const editor = await screen.findByRole('dialog');
    fireEvent.change(within(editor).getByLabelText('وقت البدء'), { target: { value: '08:00' } });
    fireEvent.click(within(editor).getByRole('button', { name: 'حفظ التعديل' }));
    await waitFor(() => expect(saved).toHaveLength(1));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await waitFor(() => expect(desk.workspaceLoads()).toBeGreaterThan(1));

    online = false;
    await addFridayTemplate();
    await waitFor(() => expect(readOutbox()).toHaveLength(1));
    const [entry] = readOutbox();
    expect(entry.type === 'staff.shifts.update' && (entry as ShiftsUpdateEntry).shifts.map((shift) => [shift.days, shift.startTime])).toEqual([
      [['الأحد'], '08:00'],
      [['الجمعة'], '09:00'],
    ]);
    holdSessionToken('');
  }, 20_000);

  it('a template list the replay got accepted stands over the held Workspace while its reload fails', async () => {
    // Edited offline, sent by the replay, then the reload after it got no answer: the page must show
    // the accepted list, and the next edit must build on it rather than undo it.
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    const first = { id: 31, clinicId: 1, days: ['الأحد'], startTime: '09:00', endTime: '13:00', secretaries: [] };
    const second = { id: 32, clinicId: 2, days: ['الاثنين'], startTime: '16:00', endTime: '20:00', secretaries: [] };
    enqueueShiftsUpdate([{ ...first, startTime: '08:00', endTime: '12:00' }, second], '/api/profile/doctor', 'x');
    const saved: Array<{ shifts: Array<{ startTime: string; endTime: string }> }> = [];
    const desk = await showSchedule([first, second], true, (body) => {
      saved.push(body as (typeof saved)[number]);
      return new Response('{}', { status: 200 });
    });
    await waitFor(() => expect(saved).toHaveLength(1));
    await waitFor(() => expect(readOutbox()).toEqual([]));
    await waitFor(() => expect(desk.workspaceLoads()).toBeGreaterThan(1));
    await flushEffects();
    const times = () => [...document.querySelectorAll('.template-time-box')].map((box) => box.textContent);
    expect(times()).toEqual(['08:00إلى12:00', '16:00إلى20:00']);

    fireEvent.click(screen.getAllByRole('button', { name: 'تعديل' })[1]);
    const editor = await screen.findByRole('dialog');
    fireEvent.change(within(editor).getByLabelText('وقت الانتهاء'), { target: { value: '21:00' } });
    fireEvent.click(within(editor).getByRole('button', { name: 'حفظ التعديل' }));
    await waitFor(() => expect(saved).toHaveLength(2));
    expect(saved[1].shifts.map((shift) => [shift.startTime, shift.endTime])).toEqual([
      ['08:00', '12:00'],
      ['16:00', '21:00'],
    ]);
    holdSessionToken('');
  }, 20_000);

  it('replays at once when a page queues work while online', async () => {
    // A save whose answer was lost is queued; with the network there, it need not wait for a page change.
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    let saves = 0;
    await showSchedule([], false, () => {
      saves += 1;
      if (saves === 1) throw new TypeError('Failed to fetch');
      return new Response('{}', { status: 200 });
    });
    await addFridayTemplate();
    await waitFor(() => expect(saves).toBe(2));
    await waitFor(() => expect(readOutbox()).toEqual([]));
    holdSessionToken('');
  }, 20_000);
});
