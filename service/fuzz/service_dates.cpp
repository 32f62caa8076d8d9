// Dates and times as a client may send them, as any bytes: the parsers must never crash,
// whatever they accept must be in the one stored form, and date arithmetic on an accepted
// date must give accepted dates that come back where they started.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "domain/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace clock = kelvora::clock;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (clock::isTime(text)) {
        if (text.size() != 5 || text[2] != ':' || text.substr(0, 5) > "23:59") std::abort();
    }
    if (!clock::isDate(text)) return 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') std::abort();
    const int weekday = clock::weekdayOf(text);
    if (weekday < 0 || weekday > 6) std::abort();
    for (const int days : {-400, -1, 1, 366}) {
        const std::string moved = clock::addDays(text, days);
        if (moved.empty()) continue;  // past the years the clock handles
        if (!clock::isDate(moved) || clock::addDays(moved, -days) != text) std::abort();
        if ((days > 0) != (moved > text)) std::abort();
    }
    for (const int years : {-1, 1}) {
        const std::string moved = clock::addYears(text, years);
        if (!moved.empty() && !clock::isDate(moved)) std::abort();
    }
    return 0;
}
