import { afterEach, describe, expect, it, vi } from 'vitest';
import { retriedWhenOnline } from './screens';

afterEach(() => vi.restoreAllMocks());

describe('a screen group fetched when the network may be gone', () => {
  it('offline, a failed fetch waits for the network and is tried again', async () => {
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    const load = vi.fn().mockRejectedValueOnce(new TypeError('Failed to fetch dynamically imported module')).mockResolvedValue('group');
    const loaded = retriedWhenOnline(load)();
    await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(1));
    let settled = false;
    void loaded.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    online.mockReturnValue(true);
    window.dispatchEvent(new Event('online'));
    await expect(loaded).resolves.toBe('group');
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('online, a failed fetch fails at once', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    const failure = new TypeError('Failed to fetch dynamically imported module');
    await expect(retriedWhenOnline(() => Promise.reject(failure))()).rejects.toBe(failure);
  });
});
