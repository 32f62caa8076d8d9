import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { holdSessionToken } from '../core/sessionToken';
import { ExportDialog } from './ExportDialog';
import * as files from './exportFile';

let saved: Array<[Blob, string]>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2025, 4, 17, 10));
  holdSessionToken('tok');
  saved = [];
  vi.spyOn(files, 'saveDownload').mockImplementation((bytes, name) => void saved.push([bytes, name]));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  holdSessionToken('');
});

function open(answer: () => Promise<Response>) {
  const fetchMock = vi.fn(answer);
  vi.stubGlobal('fetch', fetchMock);
  const onClose = vi.fn();
  render(<ExportDialog onClose={onClose} />);
  return { fetchMock, onClose };
}

const dateField = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const submit = async () => {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: /تحميل Excel/ }));
  });
};

describe('the export dialog', () => {
  it('proposes the first of the month to today', () => {
    open(async () => new Response(''));
    expect([dateField('من تاريخ').value, dateField('إلى تاريخ').value]).toEqual(['2025-05-01', '2025-05-17']);
  });

  it.each([
    ['a missing date', '', '2025-05-17', 'اختر تاريخ البداية والنهاية.'],
    ['a start after the end', '2025-05-18', '2025-05-17', 'تاريخ البداية يجب أن يكون قبل تاريخ النهاية.'],
  ])('%s: the error line and no request', async (_case, from, to, message) => {
    const { fetchMock, onClose } = open(async () => new Response(''));
    fireEvent.change(dateField('من تاريخ'), { target: { value: from } });
    fireEvent.change(dateField('إلى تاريخ'), { target: { value: to } });
    await submit();
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('one day (equal dates) is a range: the request carries both, with the token; the file takes the header\'s name', async () => {
    const { fetchMock, onClose } = open(
      async () => new Response('xlsx', { status: 200, headers: { 'Content-Disposition': 'attachment; filename="appointments-2025-05-17-to-2025-05-17.xlsx"' } }),
    );
    fireEvent.change(dateField('من تاريخ'), { target: { value: '2025-05-17' } });
    await submit();
    const [path, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(path).toBe('/api/portal/export?dateFrom=2025-05-17&dateTo=2025-05-17');
    expect(init.headers).toMatchObject({ Authorization: 'Bearer tok' });
    expect(saved.map(([, name]) => name)).toEqual(['appointments-2025-05-17-to-2025-05-17.xlsx']);
    expect(await saved[0][0].text()).toBe('xlsx');
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('an answer whose name the page cannot read is saved under the name built from the range', async () => {
    open(async () => new Response('xlsx', { status: 200 }));
    await submit();
    expect(saved.map(([, name]) => name)).toEqual(['appointments-2025-05-01-to-2025-05-17.xlsx']);
  });

  it.each([
    ['a refusal', async () => new Response('{"error":"Invalid request"}', { status: 400 }), 'تأكد من البيانات المدخلة ثم حاول مرة أخرى.'],
    ['no network', async () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
  ])('%s: the message in the error line; the dialog and its dates stay', async (_case, answer, message) => {
    const { onClose } = open(answer as () => Promise<Response>);
    await submit();
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(onClose).not.toHaveBeenCalled();
    expect(saved).toEqual([]);
    expect(dateField('من تاريخ').value).toBe('2025-05-01');
  });

  it('while downloading both buttons are disabled and read "جاري التحميل..."', async () => {
    let answer!: (response: Response) => void;
    open(() => new Promise<Response>((resolve) => (answer = resolve)));
    await submit();
    expect((screen.getByRole('button', { name: 'إلغاء' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: /جاري التحميل.../ }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answer(new Response('x')));
  });
});
