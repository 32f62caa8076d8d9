#pragma once
// The appointment spreadsheet: one right-to-left sheet, one row per appointment.
#include <optional>
#include <string>
#include <vector>

#include "domain/types.h"

namespace kelvora::xlsx {

// Returns the .xlsx bytes, or nothing when the file could not be written.
std::optional<std::string> appointmentsWorkbook(const std::vector<Appointment>& appointments);
std::string fileName(const std::string& from, const std::string& to);

}  // namespace kelvora::xlsx
