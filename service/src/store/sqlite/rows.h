#pragma once
// What the area files of the SQLite store share: the lock and column lists; the row readers are
// every backend's (store/rows.h).
#include <mutex>
#include <optional>
#include <string>

#include "domain/types.h"
#include "store/rows.h"
#include "store/sqlite/sql.h"

namespace kelvora::sql {

using Lock = std::lock_guard<std::mutex>;

using rows::kAppointmentSelect;
using rows::keyOrNull;
using rows::kUserColumns;
using rows::parseStoredJson;
using rows::readAppointment;
using rows::readUser;
using rows::storedValue;

}  // namespace kelvora::sql
