#pragma once
// The rules of bookings: slots, the limit of active bookings, the statuses the desk sets, and
// how a walk-in sent again is recognised.
#include <cstdint>
#include <string>

#include "domain/types.h"

namespace kelvora {

// The statuses the desk may set on a booking; nothing in the portal sets a booking back to pending.
constexpr bool isSettableStatus(AppointmentStatus status) { return status != AppointmentStatus::Pending; }

// A walk-in starts confirmed (the patient is at the desk) or pending, never done or cancelled.
constexpr bool isWalkInStart(AppointmentStatus status) {
    return status == AppointmentStatus::Confirmed || status == AppointmentStatus::Pending;
}

// One doctor sees one patient at a time: every booking but a cancelled one holds its slot.
constexpr bool holdsSlot(AppointmentStatus status) { return status != AppointmentStatus::Cancelled; }

// A change that makes a booking hold its slot again (a cancelled booking reopened) needs that
// slot to be free by now.
constexpr bool takesSlotAgain(AppointmentStatus from, AppointmentStatus to) { return !holdsSlot(from) && holdsSlot(to); }

// A desk changes only its own doctor's bookings.
constexpr bool ownsAppointment(int64_t deskDoctorId, const Appointment& appointment) {
    return appointment.doctorId == deskDoctorId;
}

// A booking counts against its patient's limit at a clinic while it is pending or confirmed and
// not yet past: the clinic's calendar date `today` or later (dates as YYYY-MM-DD).
bool countsAsActive(AppointmentStatus status, const std::string& date, const std::string& today);

// Another walk-in for a patient who already holds `active` bookings at the clinic keeps within the limit.
constexpr bool withinActiveLimit(int64_t active, const WalkInLimits& limits) { return active < limits.activeLimit; }

// The details of a walk-in request, stored with the booking so that the same request sent again
// can be told from another request that reuses its id.
std::string walkInFingerprint(const NewAppointment& booking);

}  // namespace kelvora
