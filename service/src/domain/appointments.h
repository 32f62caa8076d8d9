#pragma once
// The rules of bookings: which statuses the desk sets, and how a walk-in starts.
#include "domain/vocabulary.h"

namespace kelvora {

// The statuses the desk may set on a booking; nothing in the portal sets a booking back to pending.
constexpr bool isSettableStatus(AppointmentStatus status) { return status != AppointmentStatus::Pending; }

// A walk-in starts confirmed (the patient is at the desk) or pending, never done or cancelled.
constexpr bool isWalkInStart(AppointmentStatus status) {
    return status == AppointmentStatus::Confirmed || status == AppointmentStatus::Pending;
}

}  // namespace kelvora
