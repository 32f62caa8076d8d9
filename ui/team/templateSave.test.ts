import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { enqueueShiftsUpdate } from './outboxKinds';
import type { Shift } from '../core/records';
import { saveTemplateList, type SaveHooks } from './templateSave';

const shift = (id: number, startTime: string): Shift => ({ id, clinicId: 7, days: ['الأحد'], startTime, endTime: '13:00', secretaries: [] });
const older = [shift(1, '09:00')];
const newer = [shift(1, '08:00')];

/** Answers the list saves in the order the test releases them. */
function heldSaves() {
  const releases: Array<() => void> = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(
      () =>
        new Promise<Response>((resolve) => {
          releases.push(() => resolve(new Response(JSON.stringify({ data: {} }), { status: 200 })));
        }),
    ),
  );
  return releases;
}

function recordingHooks() {
  const laid: Shift[][] = [];
  const hooks: SaveHooks = {
    refresh: async () => {},
    onPendingActionsChange: () => {},
    accepted: async (list) => {
      laid.push(list);
    },
  };
  return { hooks, laid };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('an accepted list and the Workspace held here', () => {
  // The desk gave up on a slow save and saved again: the older list's late answer must not stand
  // over the newer one, or the next change would be built on it and undo the newer change.
  it.each([
    ['a newer list the service accepted first', 'sent'],
    ['a newer list waiting in the Outbox', 'queued'],
  ])('the late answer of an older save is not laid over %s', async (_case, how) => {
    const releases = heldSaves();
    const { hooks, laid } = recordingHooks();
    const first = saveTemplateList(older, 'edit', hooks);
    await vi.waitFor(() => expect(releases).toHaveLength(1));
    if (how === 'sent') {
      const second = saveTemplateList(newer, 'edit', hooks);
      await vi.waitFor(() => expect(releases).toHaveLength(2));
      releases[1]();
      expect(await second).toBe('saved');
      expect(laid).toEqual([newer]);
    } else {
      enqueueShiftsUpdate(newer, '/api/profile/doctor', 'تعديل قالب أسبوعي من بوابة العمل');
    }
    releases[0]();
    expect(await first).toBe('saved');
    expect(laid).toEqual(how === 'sent' ? [newer] : []);
  });

  it('a save answered with nothing newer since is laid over the Workspace', async () => {
    const releases = heldSaves();
    const { hooks, laid } = recordingHooks();
    const saving = saveTemplateList(newer, 'edit', hooks);
    await vi.waitFor(() => expect(releases).toHaveLength(1));
    releases[0]();
    expect(await saving).toBe('saved');
    expect(laid).toEqual([newer]);
  });
});
