#pragma once
// Pure checks and normalisations of what clients send.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/types.h"

namespace kelvora::rules {

// Without the white space (Unicode's, not only ASCII) and the invisible format characters
// (zero-width spaces and joiners, direction marks, the byte-order mark) at either end: a text
// made only of those trims to nothing.
std::string trim(std::string_view text);

// Whether a text may be stored: valid UTF-8 without control characters (C0, DEL, C1; line
// breaks only where `lines` allows them) and without the bidi embedding, override and isolate
// characters that would reorder what the desk shows around it.
bool isCleanText(std::string_view text, bool lines);
// Characters (code points) of a UTF-8 text.
size_t characterCount(std::string_view text);
std::string emailKey(std::string_view email);  // trimmed, ASCII lower case
bool isEmail(std::string_view email);
std::string phoneDigits(std::string_view phone);  // ASCII digits, Arabic-Indic digits converted
bool isPhone(std::string_view phone);             // 6 to 15 digits
// The form an account's phone is compared in, for uniqueness and sign-in: its digits, with the
// clinic country's calling code (written "+963", "00963" or "963") read as the national 0.
std::string phoneKey(std::string_view phone);
std::string escapeLike(std::string_view text);    // for LIKE ... ESCAPE '\'

const std::vector<std::string>& weekDays();       // Sunday first, the stored day names
bool isWeekDay(std::string_view day);
std::string weekDayName(int sundayBased);


// Identifiers arrive as JSON numbers or as text; both name the same record.
std::optional<int64_t> parseId(const Json& value);
std::optional<int64_t> parseId(std::string_view text);
bool isSafeToken(std::string_view text, size_t maxLength);  // printable ASCII without spaces

}  // namespace kelvora::rules
