#pragma once
// The rules of a doctor's clinics.
#include <cstdint>

namespace kelvora {

// A clinic that has bookings stays: removing it would leave them nowhere.
constexpr bool mayRemoveClinic(int64_t bookings) { return bookings == 0; }

}  // namespace kelvora
