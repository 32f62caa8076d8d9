#pragma once
// What the area files of the PostgreSQL store share: the column lists and row readers of every
// backend (store/rows.h).
#include "store/postgres/pq.h"
#include "store/rows.h"

namespace kelvora::pg {

using rows::kAppointmentSelect;
using rows::keyOrNull;
using rows::kUserColumns;
using rows::readAppointment;
using rows::readUser;
using rows::storedValue;

}  // namespace kelvora::pg
