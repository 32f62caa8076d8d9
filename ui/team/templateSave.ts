// Sending the weekly template list, or keeping it for later: offline, when the request gets no
// answer, or behind an older list still waiting, the list waits in the Outbox and the page shows it;
// a refusal is shown and nothing waits.
import { toast } from 'react-toastify';
import { isNetworkFailure } from '../core/errors';
import { failureMessage } from '../core/failures';
import { enqueueShiftsUpdate, latestShiftsUpdate, makeShiftsChangeId } from './outboxKinds';
import type { Shift } from '../core/records';
import { SHIFTS_PATH, saveShifts } from './api';

export type TemplateChange = 'add' | 'edit' | 'delete';

/**
 * For each change: the summary kept with a waiting list, the toast when it waits for a connection,
 * the toast when it waits its turn behind an older list while online, the fallback failure text.
 */
export const changeTexts: Record<TemplateChange, { summary: string; queued: string; behind: string; failed: string }> = {
  add: {
    summary: 'إضافة قالب أسبوعي من بوابة العمل',
    queued: 'تم حفظ القالب الأسبوعي بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.',
    behind: 'تم حفظ القالب الأسبوعي. سيُرسل بعد التغييرات المنتظرة.',
    failed: 'خطأ أثناء الإضافة',
  },
  edit: {
    summary: 'تعديل قالب أسبوعي من بوابة العمل',
    queued: 'تم حفظ القالب الأسبوعي بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.',
    behind: 'تم حفظ القالب الأسبوعي. سيُرسل بعد التغييرات المنتظرة.',
    failed: 'خطأ أثناء التعديل',
  },
  delete: {
    summary: 'حذف قالب أسبوعي من بوابة العمل',
    queued: 'تم حفظ حذف القالب بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.',
    behind: 'تم حفظ حذف القالب. سيُرسل بعد التغييرات المنتظرة.',
    failed: 'خطأ أثناء الحذف',
  },
};

export interface SaveHooks {
  refresh: () => Promise<void>;
  onPendingActionsChange: () => void;
  /** The service accepted this list: the Workspace held here takes it at once. */
  accepted: (list: Shift[]) => Promise<void>;
}

export type SaveOutcome = 'saved' | 'queued' | 'failed';

// How many lists this page has made: a save answered after a newer list was made (the desk gave
// up on the slow save and saved again) is not the newest list any more.
let listsMade = 0;

type QueueReason = 'queued' | 'behind';

function queue(list: Shift[], change: TemplateChange, hooks: SaveHooks, changeId: string, reason: QueueReason = 'queued'): SaveOutcome {
  try {
    enqueueShiftsUpdate(list, SHIFTS_PATH, changeTexts[change].summary, changeId);
  } catch (error) {
    // Storage refused the list: nothing was kept, so nothing may be confirmed.
    toast.error(failureMessage(error) || changeTexts[change].failed);
    return 'failed';
  }
  hooks.onPendingActionsChange();
  toast.info(changeTexts[change][reason]);
  return 'queued';
}

/**
 * Sends the whole template list after one change, following the offline producer rule. While an
 * older list waits in the Outbox (a replay may be sending it right now, or the service may have stored
 * it and its answer got lost), the new list, built on it, takes its place in the queue even online:
 * sent at once, it could reach the service first and be undone by the older one.
 */
export async function saveTemplateList(list: Shift[], change: TemplateChange, hooks: SaveHooks): Promise<SaveOutcome> {
  // The list's change id, made before its first send: queued for a lost answer, it keeps it.
  const changeId = makeShiftsChangeId();
  const made = (listsMade += 1);
  if (typeof navigator !== 'undefined' && navigator.onLine === false) return queue(list, change, hooks, changeId);
  if (latestShiftsUpdate()) return queue(list, change, hooks, changeId, 'behind');
  try {
    await saveShifts(list, changeId);
  } catch (error) {
    if (isNetworkFailure(error)) return queue(list, change, hooks, changeId);
    toast.error(failureMessage(error) || changeTexts[change].failed);
    return 'failed';
  }
  // The next change builds on this list even when the reload below fails, unless a newer list was
  // made while it was on its way: that one, waiting or accepted, is what the next change builds on.
  if (made === listsMade && !latestShiftsUpdate()) await hooks.accepted(list);
  void hooks.refresh();
  return 'saved';
}
