// Sending the weekly template list, or keeping it for later: offline (or when the request gets no
// answer) the list waits in the Outbox and the page shows it; a refusal is shown and nothing waits.
import { toast } from 'react-toastify';
import { isNetworkFailure } from '../core/errors';
import { failureMessage } from '../core/failures';
import { enqueueShiftsUpdate, latestShiftsUpdate, removeOutboxEntry } from '../core/offline/outbox';
import type { Shift } from '../core/records';
import { SHIFTS_PATH, saveShifts } from './api';

export type TemplateChange = 'add' | 'edit' | 'delete';

/** For each change: the summary kept with a waiting list, the toast when it waits, the fallback failure text. */
export const changeTexts: Record<TemplateChange, { summary: string; queued: string; failed: string }> = {
  add: {
    summary: 'إضافة قالب أسبوعي من بوابة العمل',
    queued: 'تم حفظ القالب الأسبوعي بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.',
    failed: 'خطأ أثناء الإضافة',
  },
  edit: {
    summary: 'تعديل قالب أسبوعي من بوابة العمل',
    queued: 'تم حفظ القالب الأسبوعي بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.',
    failed: 'خطأ أثناء التعديل',
  },
  delete: {
    summary: 'حذف قالب أسبوعي من بوابة العمل',
    queued: 'تم حفظ حذف القالب بدون إنترنت. سيتم إرساله تلقائياً عند عودة الاتصال.',
    failed: 'خطأ أثناء الحذف',
  },
};

export interface SaveHooks {
  refresh: () => Promise<void>;
  onPendingActionsChange: () => void;
}

export type SaveOutcome = 'saved' | 'queued' | 'failed';

function queue(list: Shift[], change: TemplateChange, hooks: SaveHooks): SaveOutcome {
  try {
    enqueueShiftsUpdate(list, SHIFTS_PATH, changeTexts[change].summary);
  } catch (error) {
    // Storage refused the list: nothing was kept, so nothing may be confirmed.
    toast.error(failureMessage(error) || changeTexts[change].failed);
    return 'failed';
  }
  hooks.onPendingActionsChange();
  toast.info(changeTexts[change].queued);
  return 'queued';
}

/** Sends the whole template list after one change, following the offline producer rule. */
export async function saveTemplateList(list: Shift[], change: TemplateChange, hooks: SaveHooks): Promise<SaveOutcome> {
  if (typeof navigator !== 'undefined' && navigator.onLine === false) return queue(list, change, hooks);
  // The list was built on top of this waiting one, if any.
  const waiting = latestShiftsUpdate();
  try {
    await saveShifts(list);
  } catch (error) {
    if (isNetworkFailure(error)) return queue(list, change, hooks);
    toast.error(failureMessage(error) || changeTexts[change].failed);
    return 'failed';
  }
  // The accepted list already holds the waiting changes; sent later, the older list would undo this save.
  if (waiting) {
    try {
      removeOutboxEntry(waiting.id);
    } catch (error) {
      console.error('The waiting template list could not be removed from the Outbox', error);
    }
    hooks.onPendingActionsChange();
  }
  void hooks.refresh();
  return 'saved';
}
