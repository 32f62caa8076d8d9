#pragma once
// Pure checks and normalisations of what clients send.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/types.h"

namespace kelvora::rules {

std::string trim(std::string_view text);
std::string emailKey(std::string_view email);  // trimmed, ASCII lower case
bool isEmail(std::string_view email);
std::string phoneDigits(std::string_view phone);  // ASCII digits, Arabic-Indic digits converted
bool isPhone(std::string_view phone);             // 6 to 15 digits
std::string escapeLike(std::string_view text);    // for LIKE ... ESCAPE '\'

const std::vector<std::string>& weekDays();       // Sunday first, the stored day names
bool isWeekDay(std::string_view day);
std::string weekDayName(int sundayBased);


// Identifiers arrive as JSON numbers or as text; both name the same record.
std::optional<int64_t> parseId(const Json& value);
std::optional<int64_t> parseId(std::string_view text);
bool isSafeToken(std::string_view text, size_t maxLength);  // printable ASCII without spaces

}  // namespace kelvora::rules
