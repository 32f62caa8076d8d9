import { describe, expect, it, vi } from 'vitest';
import { enqueueChatMessage } from '../../communication/queuedMessages';
import { enqueueStatusChange } from '../../appointments/outboxKinds';
import { confirmSignOut, requestPersistentStorage, unsentWorkQuestion } from './signOutGuard';

describe('sign-out guard', () => {
  it('names the count of unsent entries, staff work and chat messages alike', () => {
    window.localStorage.clear();
    const confirm = vi.fn(() => false);
    expect(confirmSignOut(confirm)).toBe(true);
    expect(confirm).not.toHaveBeenCalled();

    enqueueStatusChange({ id: 1, status: 'pending' }, 'confirmed', '');
    enqueueChatMessage('c1', 'نص', 'u');
    expect(confirmSignOut(confirm)).toBe(false);
    expect(confirm).toHaveBeenCalledWith(unsentWorkQuestion(2));
    expect(unsentWorkQuestion(2)).toBe('لديك 2 تغييرات لم تُرسل بعد وستُحذف عند تسجيل الخروج، هل تريد تسجيل الخروج؟');
  });

  it('asks for persistent storage once per run, and only when it is not granted yet', async () => {
    const persist = vi.fn(async () => true);
    const persisted = vi.fn(async () => false);
    vi.stubGlobal('navigator', { storage: { persist, persisted } });
    requestPersistentStorage();
    requestPersistentStorage();
    await vi.waitFor(() => expect(persist).toHaveBeenCalledTimes(1));
    expect(persisted).toHaveBeenCalledTimes(1);
  });
});
