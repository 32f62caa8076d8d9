import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ToastContainer } from 'react-toastify';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPortalQueryClient } from '../core/queryClient';
import type { Workspace } from '../core/records';
import { StaffTeamPage } from './StaffTeamPage';

const workspace: Workspace = { staff: { role: 'doctor', name: 'سامر' }, doctor: { id: 1, name: 'د. سامر' } };

type Answer = { status: number; body: unknown } | 'no network';
let answers: Record<string, Answer>;
let requests: string[];

function stubService() {
  requests = [];
  answers = {
    'GET /api/secretaries/pending': { status: 200, body: { data: [{ uid: 'a/b?c', name: '', phone: '0944000003' }] } },
    'GET /api/secretaries': { status: 200, body: { data: [{ userId: 'demo-secretary-1', name: 'نور الهدى', phone: '0944000002' }] } },
  };
  vi.stubGlobal(
    'fetch',
    vi.fn(async (path: string, init?: RequestInit) => {
      const key = `${init?.method ?? 'GET'} ${path}`;
      requests.push(key);
      const answer = answers[key] ?? { status: 200, body: { data: {} } };
      if (answer === 'no network') throw new TypeError('Failed to fetch');
      return new Response(JSON.stringify(answer.body), { status: answer.status });
    }),
  );
}

let client: QueryClient;

/** The page under the query client of the running program, with the toasts. */
function Desk({ current, refresh }: { current: Workspace; refresh: () => Promise<void> }) {
  return (
    <QueryClientProvider client={client}>
      <ToastContainer />
      <StaffTeamPage workspace={current} refresh={refresh} />
    </QueryClientProvider>
  );
}

function show(current = workspace) {
  client = createPortalQueryClient();
  const refresh = vi.fn(async () => {});
  const view = render(<Desk current={current} refresh={refresh} />);
  return { ...view, refresh };
}

const cards = (container: HTMLElement) => [...container.querySelectorAll<HTMLElement>('.entity-card')];

beforeEach(stubService);
afterEach(cleanup);

describe('staff page', () => {
  it('shows the loading line, then pending requests first and approved secretaries after', async () => {
    const { container } = show();
    expect(screen.getByText('جاري التحميل...')).toBeTruthy();
    await screen.findByText('فريق العمل');
    const [pending, approved] = cards(container);
    expect(within(pending).getByRole('heading').textContent).toBe('سكرتيرة');
    expect(within(pending).getByText('بانتظار الموافقة').className).toBe('status-pill status-pending');
    expect(within(pending).getAllByRole('button').map((b) => b.textContent?.trim())).toEqual(['قبول', 'رفض']);
    expect(within(approved).getByText('مقبول').className).toBe('status-pill status-confirmed');
    expect(within(approved).getAllByRole('button').map((b) => b.textContent?.trim())).toEqual(['إزالة الصلاحية']);
  });

  it('without anyone says so', async () => {
    answers['GET /api/secretaries/pending'] = { status: 200, body: {} };
    answers['GET /api/secretaries'] = { status: 200, body: { data: [] } };
    show();
    expect(await screen.findByText('لا توجد طلبات انضمام حالياً.')).toBeTruthy();
  });

  it('approves at once, with the id as one path segment, then reloads the lists and the Workspace', async () => {
    const confirm = vi.spyOn(window, 'confirm');
    const { refresh } = show();
    fireEvent.click(await screen.findByRole('button', { name: 'قبول' }));
    await waitFor(() => expect(refresh).toHaveBeenCalledTimes(1));
    expect(confirm).not.toHaveBeenCalled();
    expect(requests).toEqual([
      'GET /api/secretaries/pending',
      'GET /api/secretaries',
      'POST /api/secretaries/a%2Fb%3Fc/approve',
      'GET /api/secretaries/pending',
      'GET /api/secretaries',
    ]);
  });

  it.each([
    ['rejecting a request', 'رفض', 'DELETE /api/secretaries/a%2Fb%3Fc'],
    ['withdrawing access', 'إزالة الصلاحية', 'DELETE /api/secretaries/demo-secretary-1'],
  ])('%s asks first and sends nothing when refused', async (_case, button, request) => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    show();
    fireEvent.click(await screen.findByRole('button', { name: button }));
    expect(confirm).toHaveBeenCalledWith('هل أنت متأكد من إزالة صلاحية هذه السكرتيرة؟ لن تتمكن من الدخول إلى عيادتك.');
    expect(requests).not.toContain(request);

    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(requests).toContain(request));
  });

  it('a refused approval shows the toast and the cards as they were', async () => {
    answers['POST /api/secretaries/a%2Fb%3Fc/approve'] = { status: 403, body: { error: 'Only doctors can manage secretaries' } };
    const { container, refresh } = show();
    fireEvent.click(await screen.findByRole('button', { name: 'قبول' }));
    expect(await screen.findByText('إدارة السكرتيرات متاحة للطبيب فقط.')).toBeTruthy();
    expect(screen.queryByText('جاري التحميل...')).toBeNull();
    expect(cards(container)).toHaveLength(2);
    expect(refresh).not.toHaveBeenCalled();
  });

  it("a pending list refused on reload shows its wording above the previous list; a new Workspace reloads", async () => {
    const { container, rerender } = show();
    await screen.findByText('فريق العمل');
    answers['GET /api/secretaries/pending'] = { status: 500, body: {} };
    rerender(<Desk current={{ ...workspace }} refresh={async () => {}} />);
    expect(screen.getByText('جاري التحميل...')).toBeTruthy();
    expect(await screen.findByText('حدث خطأ في الخادم. حاول مرة أخرى بعد قليل.')).toBeTruthy();
    expect(cards(container)).toHaveLength(2);
  });

  it('a load answered after a newer one has started never replaces its lists', async () => {
    let releaseFirst!: () => void;
    const first = new Promise<void>((resolve) => (releaseFirst = resolve));
    const fetchMock = vi.mocked(fetch);
    const answer = fetchMock.getMockImplementation()!;
    let firstAnswered!: Promise<Response>;
    fetchMock.mockImplementationOnce((...args) => {
      firstAnswered = first.then(() => answer(...args));
      return firstAnswered;
    });
    const { container, rerender } = show();
    answers['GET /api/secretaries/pending'] = { status: 200, body: { data: [] } };
    rerender(<Desk current={{ ...workspace }} refresh={async () => {}} />);
    await screen.findByText('فريق العمل');
    expect(cards(container)).toHaveLength(1);
    // The first load answers with the older lists; the page keeps the newer ones.
    await act(async () => {
      releaseFirst();
      await firstAnswered;
    });
    expect(cards(container)).toHaveLength(1);
  });

  it.each([
    ['online', true],
    ['with the browser offline', false],
  ])("a load that gets no answer (%s) shows the engine's own message unchanged", async (_case, online) => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(online);
    answers['GET /api/secretaries'] = 'no network';
    show();
    expect(await screen.findByText('Failed to fetch')).toBeTruthy();
  });
});
