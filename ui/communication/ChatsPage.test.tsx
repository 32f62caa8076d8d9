import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { Link, MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OUTBOX_STORAGE_KEY, readOutbox } from '../core/offline/outbox';
import { enqueueChatMessage, type ChatMessageEntry } from './queuedMessages';
import { RETRY_FIRST_MS, RETRY_MAX_MS } from '../core/offline/retryBackoff';
import { createPortalQueryClient } from '../core/queryClient';
import type { Workspace } from '../core/records';
import { holdSessionToken } from '../core/sessionToken';
import * as launcher from '../core/whatsapp';
import type { Chat, Message } from './chats';
import { ChatsPage } from './ChatsPage';
import { FAQ_ENTRIES } from './faq';

const workspace = {
  staff: { role: 'secretary', name: 'نور' },
  doctor: { id: 5, uid: 'dr', name: 'د. سامر' },
} as Workspace;

const leila: Chat = {
  id: '7',
  type: 'direct',
  participantIds: ['dr', 'p1'],
  participantNames: { dr: 'د. سامر', p1: 'ليلى حداد' },
  participantPhones: { p1: '0955100001' },
  lastMessage: 'شكراً',
  lastMessageAt: '2026-05-01T09:00:00Z',
};
const omar: Chat = { ...leila, id: '8', participantIds: ['dr', 'p2'], participantNames: { p2: 'عمر' } };
const support: Chat = { id: '1', type: 'support', participantIds: ['dr', 'kelvora-support'], lastMessage: 'أهلاً بك' };

interface Recorded {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: Record<string, unknown> | undefined;
}

/** The service's chat routes over in-memory chats; `down` makes every request fail as without network. */
function fakeService(chats: Chat[]) {
  const state = {
    chats: [...chats],
    messages: {} as Record<string, Message[]>,
    down: false,
    refuseSends: false,
    /** How many of the next message sends get no answer. */
    lostSends: 0,
    requests: [] as Recorded[],
    /** Requests held until released, by path: the waiting ones of each. */
    held: new Map<string, Array<() => void>>(),
  };
  const data = (value: unknown, status = 200) => new Response(JSON.stringify({ data: value }), { status });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (path: string, init: RequestInit = {}) => {
      const method = init.method ?? 'GET';
      const body = init.body ? JSON.parse(String(init.body)) : undefined;
      state.requests.push({ method, path, headers: init.headers as Record<string, string>, body });
      if (state.down) throw new TypeError('Failed to fetch');
      // The list as it stood when asked for, even when its answer is held back.
      const listed = [...state.chats];
      for (const key of [path, `${method} ${path}`]) {
        const waiting = state.held.get(key);
        if (waiting) await new Promise<void>((resolve) => waiting.push(resolve));
      }
      if (path === '/api/chats' && method === 'GET') return data(listed);
      if (path === '/api/chats' && method === 'POST') {
        const found = state.chats.find((chat) => chat.participantIds?.includes(body.peerUid));
        const chat = found ?? { id: '9', type: 'direct', participantIds: ['dr', body.peerUid], participantNames: {} };
        if (!found) state.chats.unshift(chat);
        return data(chat, found ? 200 : 201);
      }
      if (path === '/api/chats/support' && method === 'POST') return data(support);
      const messages = path.match(/^\/api\/chats\/([^/?]+)\/messages(\?limit=200)?$/);
      if (messages && method === 'GET') return data(state.messages[messages[1]] ?? []);
      if (messages && method === 'POST') {
        if (state.lostSends > 0) {
          state.lostSends -= 1;
          throw new TypeError('Failed to fetch');
        }
        if (state.refuseSends) return new Response(JSON.stringify({ error: 'Invalid request' }), { status: 400 });
        const list = (state.messages[messages[1]] ??= []);
        if (!list.some((m) => m.clientMessageId === body.clientMessageId)) {
          list.push({ id: `m${list.length + 1}`, authorId: 'dr', text: body.text, createdAt: new Date().toISOString(), clientMessageId: body.clientMessageId });
        }
        return data(list[list.length - 1], 201);
      }
      return new Response('{}', { status: 404 });
    }),
  );
  return state;
}

/**
 * Holds the answers to `path`, or to one method's requests with a key like "GET /api/chats"; the
 * function returned answers every held request and holds no more.
 */
function hold(state: ReturnType<typeof fakeService>, path: string) {
  state.held.set(path, []);
  return () => {
    const waiting = state.held.get(path) ?? [];
    state.held.delete(path);
    for (const release of waiting) release();
  };
}

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname + location.search}</output>;
}

function renderPage(address = '/dashboard/chats') {
  // Under a query client as the running program's, made afresh for each page.
  return render(
    <QueryClientProvider client={createPortalQueryClient()}>
      <MemoryRouter initialEntries={[address]}>
        <Routes>
          <Route path="/dashboard/chats" element={<ChatsPage workspace={workspace} />} />
          <Route path="/dashboard/appointments" element={<p>board</p>} />
        </Routes>
        <Where />
        <Link to="/dashboard/chats?peerUid=p1&peerName=ليلى">again</Link>
        <Link to="/dashboard/chats?peerUid=p1&peerName=ليلى ح.">renamed</Link>
        <Link to="/dashboard/appointments">board</Link>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

let onLine = true;
function setNetwork(up: boolean) {
  onLine = up;
  act(() => {
    window.dispatchEvent(new Event(up ? 'online' : 'offline'));
  });
}

const requestsTo = (state: ReturnType<typeof fakeService>, method: string, path: RegExp) =>
  state.requests.filter((request) => request.method === method && path.test(request.path));
const threadTitle = () => document.querySelector('.chat-thread-header h3')?.textContent;
const messageBox = () => screen.getByPlaceholderText('اكتب رسالة...') as HTMLTextAreaElement;
const banner = () => document.querySelector('.chat-offline-banner')?.textContent ?? null;
const errorLine = () => document.querySelector('.chat-error')?.textContent ?? null;

beforeEach(() => {
  onLine = true;
  vi.spyOn(navigator, 'onLine', 'get').mockImplementation(() => onLine);
  holdSessionToken('tok');
  window.localStorage.clear();
});

afterEach(() => {
  cleanup();
  holdSessionToken('');
});

/** The list row of a chat, once the list shows it (queried by class: role queries are slow here). */
async function rowOf(name: string): Promise<HTMLElement> {
  let row: HTMLElement | undefined;
  await waitFor(() => {
    row = [...document.querySelectorAll<HTMLElement>('.chat-list-row')].find((r) => r.textContent?.includes(name));
    expect(row).toBeDefined();
  });
  return row!;
}

async function openRow(name: string) {
  fireEvent.click(await rowOf(name));
  await waitFor(() => expect(threadTitle()).toBe(name));
  await waitFor(() => expect(document.querySelector('.chat-messages .spin')).toBeNull());
}

describe('opening chats', () => {
  it('opens the patient chat asked for in the address once, under the name given, and cleans the address', async () => {
    const state = fakeService([omar]);
    renderPage('/dashboard/chats?peerUid=p1&peerName=ليلى');

    await waitFor(() => expect(threadTitle()).toBe('ليلى'));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/dashboard/chats'));
    const opened = requestsTo(state, 'POST', /^\/api\/chats$/);
    expect(opened).toHaveLength(1);
    expect(opened[0].body).toEqual({ peerUid: 'p1' });
    expect(opened[0].headers).toEqual({ Authorization: 'Bearer tok', Accept: 'application/json', 'Content-Type': 'application/json' });
    // The new chat stands first in the list.
    await waitFor(() => expect(document.querySelectorAll('.chat-list-row')).toHaveLength(2));

    fireEvent.click(screen.getByText('again'));
    await act(async () => {});
    expect(requestsTo(state, 'POST', /^\/api\/chats$/)).toHaveLength(1);

    fireEvent.click(screen.getByText('renamed'));
    await waitFor(() => expect(threadTitle()).toBe('ليلى ح.'));
    expect(requestsTo(state, 'POST', /^\/api\/chats$/)).toHaveLength(2);
  });

  it('keeps the new patient chat in the list when an older list answer arrives after it opened', async () => {
    const state = fakeService([omar]);
    const release = hold(state, 'GET /api/chats');
    renderPage('/dashboard/chats?peerUid=p1&peerName=ليلى');
    await waitFor(() => expect(threadTitle()).toBe('ليلى'));

    // The page's first list request left before the chat was made; its answer does not hold it.
    release();
    await waitFor(() => expect(document.querySelector('.chat-section-title .spin')).toBeNull());
    const rows = [...document.querySelectorAll('.chat-list-row')];
    expect(rows.map((row) => row.className.includes('is-active'))).toEqual([true, false]);
    expect(rows[0].textContent).toContain('ليلى');
  });

  it('does not bring the desk back when it left before the patient chat opened', async () => {
    const state = fakeService([]);
    const release = hold(state, '/api/chats');
    renderPage('/dashboard/chats?peerUid=p1&peerName=ليلى');
    await waitFor(() => expect(requestsTo(state, 'POST', /^\/api\/chats$/)).toHaveLength(1));
    fireEvent.click(screen.getByRole('link', { name: 'board' }));
    expect(screen.getByTestId('where').textContent).toBe('/dashboard/appointments');
    release();
    await act(async () => {});
    expect(screen.getByTestId('where').textContent).toBe('/dashboard/appointments');
  });

  it('shows the empty box only once the list has loaded empty', async () => {
    const state = fakeService([support]);
    const release = hold(state, '/api/chats');
    renderPage();
    await waitFor(() => expect(requestsTo(state, 'GET', /^\/api\/chats$/)).toHaveLength(1));
    expect(document.querySelector('.chat-section-title .spin')).not.toBeNull();
    expect(document.querySelector('.chat-empty-box')).toBeNull();

    release();
    await waitFor(() => expect(document.querySelector('.chat-empty-box')).not.toBeNull());
    expect(document.querySelector('.chat-section-title .spin')).toBeNull();
    // The support chat is not a patient chat, but its last message is the support card's line.
    expect(document.querySelector('.support-chat-card')?.textContent).toContain('أهلاً بك');
  });

  it('highlights the support card only while the support chat is open', async () => {
    fakeService([leila, support]);
    renderPage();
    const [supportCard, faqCard, manualCard] = document.querySelectorAll('.support-chat-card');
    fireEvent.click(supportCard);
    await waitFor(() => expect(threadTitle()).toBe('الدعم الفني'));
    expect(supportCard.className).toContain('is-active');
    expect(document.querySelector('.chat-thread-header')?.textContent).toContain('قناة الدعم الرسمية');

    for (const card of [faqCard, manualCard]) {
      fireEvent.click(card);
      expect(supportCard.className).not.toContain('is-active');
      expect(card.className).toContain('is-active');
    }
    await openRow('ليلى حداد');
    expect(supportCard.className).not.toContain('is-active');
  });

  it('never shows a chat left behind in the chat opened after it', async () => {
    const state = fakeService([leila, omar]);
    state.messages['7'] = [{ id: 'a', authorId: 'p1', text: 'رسالة ليلى', createdAt: '2026-05-01T09:00:00Z' }];
    state.messages['8'] = [{ id: 'b', authorId: 'p2', text: 'رسالة عمر', createdAt: '2026-05-01T09:00:00Z' }];
    const release = hold(state, '/api/chats/7/messages?limit=200');
    renderPage();
    fireEvent.click(await rowOf('ليلى حداد'));
    await openRow('عمر');
    await screen.findByText('رسالة عمر');

    release();
    await act(async () => {});
    expect(screen.queryByText('رسالة ليلى')).toBeNull();
    expect(screen.getByText('رسالة عمر')).toBeTruthy();
  });
});

describe('the WhatsApp button', () => {
  it('stands in a patient chat with a phone only, and its busy state ends when another chat is opened', async () => {
    const open = vi.spyOn(launcher, 'openWhatsAppChat').mockResolvedValue(true);
    const noPhone: Chat = { ...omar, participantPhones: {} };
    fakeService([leila, noPhone, support]);
    renderPage();
    const button = () => document.querySelector<HTMLButtonElement>('.chat-thread-header .whatsapp-button');

    await openRow('ليلى حداد');
    expect(button()?.textContent).toBe('واتساب');
    expect(button()?.title).toBe('التواصل عبر واتساب');
    fireEvent.click(button()!);
    await waitFor(() => expect(open).toHaveBeenCalledTimes(1));
    expect(open.mock.calls[0][0]).toBe('0955100001');
    expect(button()?.disabled).toBe(true);
    expect(button()?.textContent).toBe('جاري فتح واتساب...');

    await openRow('عمر');
    expect(button()).toBeNull();
    await openRow('ليلى حداد');
    expect(button()?.disabled).toBe(false);

    fireEvent.click(document.querySelector('.support-chat-card')!);
    await waitFor(() => expect(threadTitle()).toBe('الدعم الفني'));
    expect(button()).toBeNull();
  });
});

describe('sending', () => {
  it('keeps a message that cannot reach the service, marks it, and sends it once when the network returns', async () => {
    const state = fakeService([leila]);
    renderPage();
    await openRow('ليلى حداد');

    state.down = true;
    fireEvent.change(messageBox(), { target: { value: '  موعدك غداً  ' } });
    fireEvent.keyDown(messageBox(), { key: 'Enter', shiftKey: true });
    expect(requestsTo(state, 'POST', /messages$/)).toHaveLength(0);
    fireEvent.keyDown(messageBox(), { key: 'Enter' });

    await waitFor(() => expect(errorLine()).toBe('لا يوجد اتصال حالياً. تم حفظ الرسالة وستُرسل تلقائياً عند عودة الإنترنت.'));
    const pendingRow = screen.getByText('بانتظار الإرسال').closest('.message-row');
    expect(pendingRow?.className).toContain('mine');
    expect(pendingRow?.textContent).toContain('موعدك غداً');
    expect(messageBox().value).toBe('');
    expect(banner()).toBe('1 رسالة بانتظار المزامنة');
    const [entry] = readOutbox();
    expect(entry).toMatchObject({ type: 'chat.message', chatId: '7', text: 'موعدك غداً', authorId: 'dr' });
    expect(entry.type === 'chat.message' && (entry as ChatMessageEntry).clientMessageId).toMatch(/^portal-7-\d+-[0-9a-z]{6}$/);
    const tried = requestsTo(state, 'POST', /messages$/);
    expect(tried).toHaveLength(1);

    setNetwork(false);
    expect(banner()).toBe('أنت بدون اتصال. الرسائل الجديدة ستُرسل عند عودة الإنترنت.');

    state.down = false;
    setNetwork(true);
    await waitFor(() => expect(screen.queryByText('بانتظار الإرسال')).toBeNull());
    expect(banner()).toBeNull();
    expect(window.localStorage.getItem(OUTBOX_STORAGE_KEY)).toBe('[]');
    const sent = requestsTo(state, 'POST', /messages$/).slice(1);
    expect(sent).toHaveLength(1);
    expect(sent[0].body).toEqual({ text: 'موعدك غداً', clientMessageId: tried[0].body?.clientMessageId });
    expect(state.messages['7'].map((m) => m.text)).toEqual(['موعدك غداً']);
    expect(screen.getByText('موعدك غداً').closest('.message-row')?.className).toContain('mine');
  });

  it('keeps the text and shows the sentence when the service refuses the message', async () => {
    const state = fakeService([leila]);
    state.refuseSends = true;
    renderPage();
    await openRow('ليلى حداد');
    fireEvent.change(messageBox(), { target: { value: 'نص' } });
    fireEvent.submit(messageBox().closest('form')!);
    await waitFor(() => expect(errorLine()).toBe('تأكد من البيانات المدخلة ثم حاول مرة أخرى.'));
    expect(messageBox().value).toBe('نص');
    expect(readOutbox()).toEqual([]);

    // Sending the same text again is the same message: it keeps its id, so the service can never
    // store it twice; a changed text is a new message.
    fireEvent.submit(messageBox().closest('form')!);
    await waitFor(() => expect(requestsTo(state, 'POST', /messages$/)).toHaveLength(2));
    await waitFor(() => expect(document.querySelector<HTMLButtonElement>('.chat-input-bar button[type="submit"]')?.disabled).toBe(false));
    fireEvent.change(messageBox(), { target: { value: 'نص آخر' } });
    fireEvent.submit(messageBox().closest('form')!);
    await waitFor(() => expect(requestsTo(state, 'POST', /messages$/)).toHaveLength(3));
    const ids = requestsTo(state, 'POST', /messages$/).map((request) => request.body?.clientMessageId);
    expect(ids[1]).toBe(ids[0]);
    expect(ids[2]).not.toBe(ids[0]);
  });

  it('sends the messages queued for a chat when it is opened', async () => {
    const state = fakeService([leila]);
    enqueueChatMessage('7', 'كُتبت دون اتصال', 'dr', 'portal-7-1-aaaaaa');
    renderPage();
    fireEvent.click(await rowOf('ليلى حداد'));
    await waitFor(() => expect(state.messages['7']?.map((m) => m.clientMessageId)).toEqual(['portal-7-1-aaaaaa']));
    await waitFor(() => expect(readOutbox()).toEqual([]));
    await waitFor(() => expect(screen.queryByText('بانتظار الإرسال')).toBeNull());
    expect(screen.getByText('كُتبت دون اتصال')).toBeTruthy();
  });

  it('a message written while earlier ones of the chat still wait is queued behind them and sent after them', async () => {
    const state = fakeService([leila]);
    enqueueChatMessage('7', 'الأولى', 'dr', 'portal-7-1-aaaaaa');
    state.lostSends = 1;
    renderPage();
    await openRow('ليلى حداد');
    // Opening the chat tried to send the waiting message and got no answer: it still waits.
    await waitFor(() => expect(requestsTo(state, 'POST', /messages$/)).toHaveLength(1));
    expect(readOutbox()).toHaveLength(1);

    fireEvent.change(messageBox(), { target: { value: 'الثانية' } });
    fireEvent.submit(messageBox().closest('form')!);
    await waitFor(() => expect(readOutbox()).toEqual([]));
    expect(state.messages['7'].map((m) => m.text)).toEqual(['الأولى', 'الثانية']);
    expect(messageBox().value).toBe('');
  });

  it.each([
    ['its send', 'POST /api/chats/7/messages'],
    ['the reload that follows it', '/api/chats/7/messages?limit=200'],
  ])('a message typed while the previous one waits for %s is sent after it, never dropped', async (_name, held) => {
    const state = fakeService([leila]);
    renderPage();
    await openRow('ليلى حداد');
    const release = hold(state, held);

    fireEvent.change(messageBox(), { target: { value: 'الأولى' } });
    fireEvent.keyDown(messageBox(), { key: 'Enter' });
    // The message has left the box at once; the desk writes the next one and presses Enter.
    await waitFor(() => expect(messageBox().value).toBe(''));
    await waitFor(() => expect(state.requests.some((r) => `${r.method} ${r.path}` === held || r.path === held)).toBe(true));
    fireEvent.change(messageBox(), { target: { value: 'الثانية' } });
    fireEvent.keyDown(messageBox(), { key: 'Enter' });
    expect(messageBox().value).toBe('');
    expect(screen.getByText('الثانية').closest('.message-row')?.textContent).toContain('بانتظار الإرسال');
    // Sending is not waiting for the network: no count banner meanwhile.
    expect(banner()).toBeNull();
    fireEvent.change(messageBox(), { target: { value: 'مسودة' } });

    release();
    await waitFor(() => expect(state.messages['7']?.map((m) => m.text)).toEqual(['الأولى', 'الثانية']));
    await waitFor(() => expect(readOutbox()).toEqual([]));
    expect(messageBox().value).toBe('مسودة');
    expect(new Set(requestsTo(state, 'POST', /messages$/).map((r) => r.body?.clientMessageId)).size).toBe(2);
  });

  it('while online, a message the service could not take is sent again on its own: 2 s later, then after 4 s, then 8 s', async () => {
    vi.useFakeTimers();
    try {
      const state = fakeService([leila]);
      state.lostSends = 3;
      const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
      const sends = () => requestsTo(state, 'POST', /messages$/).length;
      renderPage();
      await tick(0);
      // (Under fake timers nothing may wait by polling: the list is there after the first tick.)
      fireEvent.click([...document.querySelectorAll<HTMLElement>('.chat-list-row')].find((row) => row.textContent?.includes('ليلى حداد'))!);
      await tick(0);
      fireEvent.change(messageBox(), { target: { value: 'هل وصلت النتائج؟' } });
      fireEvent.keyDown(messageBox(), { key: 'Enter' });
      await tick(0);
      expect(sends()).toBe(1);
      for (const wait of [RETRY_FIRST_MS, 4_000, 8_000]) {
        const before = sends();
        await tick(wait - 1);
        expect(sends()).toBe(before);
        await tick(1);
        expect(sends()).toBe(before + 1);
      }
      expect(state.messages['7'].map((m) => m.text)).toEqual(['هل وصلت النتائج؟']);
      expect(readOutbox()).toEqual([]);
      // Nothing is left to send: no more tries.
      await tick(RETRY_MAX_MS);
      expect(sends()).toBe(4);
    } finally {
      vi.useRealTimers();
    }
  });

  it('puts a quick reply into the message box and closes the list', async () => {
    fakeService([leila]);
    renderPage();
    await openRow('ليلى حداد');
    fireEvent.change(messageBox(), { target: { value: 'مسودة' } });
    const toggle = screen.getByTitle('إجابات سريعة');
    fireEvent.click(toggle);
    expect(toggle.className).toContain('is-active');
    const popover = document.querySelector('.faq-popover') as HTMLElement;
    expect(popover.querySelectorAll('.faq-item-btn')).toHaveLength(26);
    fireEvent.click(within(popover).getByText('نسيت كلمة المرور'));
    expect(messageBox().value).toBe(FAQ_ENTRIES[5].answer);
    expect(document.querySelector('.faq-popover')).toBeNull();
  });
});

describe('the help pages', () => {
  it('show the offline banner on the manual but not on the assistant', async () => {
    fakeService([]);
    renderPage();
    setNetwork(false);
    const [, faqCard, manualCard] = document.querySelectorAll('.support-chat-card');
    fireEvent.click(manualCard);
    expect(screen.getByText('دليل استخدام منصة Kelvora')).toBeTruthy();
    expect(banner()).toBe('أنت بدون اتصال. الرسائل الجديدة ستُرسل عند عودة الإنترنت.');
    fireEvent.click(faqCard);
    expect(banner()).toBeNull();
  });

  it('the assistant answers a suggestion a moment later and hides the suggestions meanwhile', async () => {
    const state = fakeService([]);
    renderPage();
    fireEvent.click(document.querySelectorAll('.support-chat-card')[1]);
    const suggestions = () => [...document.querySelectorAll('.faq-suggestion')].map((button) => button.textContent);
    expect(suggestions()).toEqual(['كيف أحجز؟', 'إلغاء موعد', 'تعديل الموعد', 'تسجيل الدخول', 'نسيت كلمة المرور', 'الدفع والرسوم']);
    const rows = () => document.querySelectorAll('.chat-messages .message-row');
    expect(rows()).toHaveLength(1);

    fireEvent.click(screen.getByText('إلغاء موعد'));
    expect(rows()).toHaveLength(2);
    expect(rows()[1].className).toContain('mine');
    expect(suggestions()).toEqual([]);
    await waitFor(() => expect(rows()).toHaveLength(3));
    expect(rows()[2].textContent).toBe(FAQ_ENTRIES[2].answer);
    expect(suggestions()).toHaveLength(6);

    const box = screen.getByPlaceholderText('ابحث عن سؤال شائع (مثلاً: كيف أحجز؟)...');
    fireEvent.change(box, { target: { value: '   ' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(rows()).toHaveLength(3);
    // The help pages never reach the service.
    expect(state.requests.filter((request) => !/^\/api\/chats$/.test(request.path))).toEqual([]);
  });
});
