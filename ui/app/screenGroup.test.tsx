import { act, render, screen as view } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { GROUP_RETRY_MS, screen, screenGroup } from './screenGroup';

const WAITING = 'تعذّر تحميل هذه الشاشة بدون اتصال. ستُحمَّل تلقائياً عند عودة الاتصال.';
const fetchFailure = () => new TypeError('Failed to fetch dynamically imported module');
const Page = ({ name }: { name: string }) => <p>{name}</p>;
type PageGroup = { Page: typeof Page };

afterEach(() => vi.useRealTimers());

describe('a screen group fetched when the network may be gone', () => {
  it('offline, a failed fetch says so where the screen stands and the screen comes once the network is back', async () => {
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    const load = vi.fn<() => Promise<PageGroup>>().mockRejectedValueOnce(fetchFailure()).mockResolvedValue({ Page });
    const group = screenGroup(load);
    const Shown = screen(group, (m) => m.Page, { loading: <p>loading</p> });
    // The start waits for the first attempt only, failed or not.
    await group.settled();
    expect(group.waiting).toBe(true);
    render(<Shown name="the page" />);
    expect(await view.findByRole('status')).toHaveProperty('textContent', WAITING);
    online.mockReturnValue(true);
    act(() => void window.dispatchEvent(new Event('online')));
    expect(await view.findByText('the page')).toBeTruthy();
    expect(view.queryByRole('status')).toBeNull();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('online, a failed fetch is tried again after its pause, not before', async () => {
    vi.useFakeTimers();
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    const load = vi.fn().mockRejectedValueOnce(fetchFailure()).mockResolvedValue('group');
    const group = screenGroup(load);
    const loaded = group();
    await vi.advanceTimersByTimeAsync(GROUP_RETRY_MS - 1);
    expect(load).toHaveBeenCalledTimes(1);
    expect(group.waiting).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await expect(loaded).resolves.toBe('group');
    expect(group.waiting).toBe(false);
  });

  it('is fetched once however often it is asked for, and drawn at once when in', async () => {
    const load = vi.fn<() => Promise<PageGroup>>().mockResolvedValue({ Page });
    const group = screenGroup(load);
    await Promise.all([group(), group(), group.settled()]);
    expect(load).toHaveBeenCalledTimes(1);
    const Shown = screen(group, (m) => m.Page);
    render(<Shown name="drawn" />);
    expect(view.getByText('drawn')).toBeTruthy();
  });

  it('a screen drawn once its group came stays the same element when drawn again', async () => {
    let mounts = 0;
    const Counted = ({ name }: { name: string }) => {
      useEffect(() => void (mounts += 1), []);
      return <p>{name}</p>;
    };
    let arrive: (group: { Counted: typeof Counted }) => void = () => {};
    const group = screenGroup(() => new Promise<{ Counted: typeof Counted }>((resolve) => (arrive = resolve)));
    const Shown = screen(group, (m) => m.Counted);
    const { rerender } = render(<Shown name="first" />);
    await act(async () => arrive({ Counted }));
    expect(await view.findByText('first')).toBeTruthy();
    rerender(<Shown name="again" />);
    expect(view.getByText('again')).toBeTruthy();
    expect(mounts).toBe(1);
  });
});
