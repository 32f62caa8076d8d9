// The board and the schedule page call the Outbox's read operations on every draw, and every
// operation re-reads the whole stored array; these measure a busy desk's queue against one frame.
import { bench, describe } from 'vitest';
import type { Appointment, Workspace } from '../core/records';
import { enqueueChatMessage, pendingChatMessages } from '../communication/queuedMessages';
import { enqueueShiftsUpdate, latestShiftsUpdate } from '../team/outboxKinds';
import {
  enqueueStatusChange,
  enqueueWalkIn,
  optimisticAppointmentList,
  pendingStatusOverrides,
  pendingWalkInAppointments,
} from '../appointments/outboxKinds';
import { pendingStaffEntries, removeOutboxEntry } from '../core/offline/outbox';

const QUEUED = 500;
const APPOINTMENTS = 5_000;

const appointments: Appointment[] = Array.from({ length: APPOINTMENTS }, (_, i) => ({
  id: i + 1,
  clientRequestId: i % 10 === 0 ? `portal-walkin-${i}` : undefined,
  clinicId: 1,
  clinicName: 'عيادة المزة',
  patientName: `مريض ${i}`,
  patientPhone: `0999${String(i).padStart(6, '0')}`,
  appointmentDate: '2026-12-20',
  appointmentTime: '09:30',
  status: 'pending',
  statusNote: '',
}));

const workspace: Workspace = {
  staff: { role: 'secretary', name: 'سارة' },
  doctor: { id: 5, name: 'د. ليلى', clinics: [{ id: 1, name: 'عيادة المزة', address: 'المزة' }], shifts: [] },
  appointments,
};

function fillQueue() {
  window.localStorage.clear();
  for (let i = 0; i < QUEUED; i += 1) {
    if (i % 5 === 0) {
      enqueueWalkIn(
        {
          patientName: `زائر ${i}`,
          patientPhone: '0999000111',
          patientEmail: '',
          clinicId: '1',
          appointmentDate: '2026-12-21',
          appointmentTime: '10:00',
          patientNotes: '',
          doctorId: 5,
          walkIn: true,
          status: 'confirmed',
          // Every other walk-in is already held by the Workspace, so the list must hide it.
          clientRequestId: i % 10 === 0 ? `portal-walkin-${i}` : `portal-walkin-new-${i}`,
        },
        workspace,
      );
    } else if (i % 5 === 4) {
      enqueueChatMessage(`chat-${i % 7}`, `رسالة ${i}`, 'doctor-uid');
    } else {
      enqueueStatusChange(appointments[(i * 7) % APPOINTMENTS], i % 2 ? 'confirmed' : 'cancelled', 'تحديث من بوابة العمل');
    }
  }
  enqueueShiftsUpdate([], '/api/profile/doctor', 'تعديل قالب أسبوعي من بوابة العمل');
}

// Filled once at load: the operations below leave the queue as they found it.
fillQueue();
if (pendingStaffEntries().length + pendingChatMessages('chat-3').length === 0) throw new Error('the queue was not filled');

describe(`Outbox with ${QUEUED} queued entries`, () => {
  bench('pendingStaffEntries', () => {
    pendingStaffEntries();
  });
  bench('pendingChatMessages', () => {
    pendingChatMessages('chat-3');
  });
  bench('pendingWalkInAppointments', () => {
    pendingWalkInAppointments();
  });
  bench('pendingStatusOverrides', () => {
    pendingStatusOverrides();
  });
  bench('latestShiftsUpdate', () => {
    latestShiftsUpdate();
  });
  bench('enqueueStatusChange then removeOutboxEntry', () => {
    const entry = enqueueStatusChange(appointments[0], 'completed', '');
    removeOutboxEntry(entry.id);
  });
  bench(`optimisticAppointmentList over ${APPOINTMENTS} appointments`, () => {
    optimisticAppointmentList(workspace);
  });
});
