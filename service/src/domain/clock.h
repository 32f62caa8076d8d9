#pragma once
// Time as the clinic sees it: calendar dates in the clinic's zone, timestamps in UTC.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::clock {

// Makes the process's local time the clinic's zone (the system tz database); call before threads start.
bool useClinicTimeZone(const std::string& zone);

int64_t nowSeconds();
std::string nowIso();                        // 2026-12-15T02:30:00.000Z
std::string isoFromSeconds(int64_t seconds);
std::string todayInClinic();                 // YYYY-MM-DD
std::string clinicDateOf(int64_t seconds);
std::string clinicTimeOf(int64_t seconds);   // HH:MM

bool isDate(std::string_view text);          // a real calendar date as YYYY-MM-DD
bool isTime(std::string_view text);          // HH:MM on the 24-hour clock
// Date arithmetic gives an empty text for a date that is not one, or a result outside 1900-9999.
std::string addDays(std::string_view date, int days);
std::string addOneYear(std::string_view date);  // 29 February becomes 28 February
std::string addYears(std::string_view date, int years);  // the same, any number of years either way
int weekdayOf(std::string_view date);        // 0 = Sunday

}  // namespace kelvora::clock
