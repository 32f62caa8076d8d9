#pragma once
// Reads a zone of the IANA time zone database in its compiled (TZif) form, for systems
// without a tz database of their own: Windows carries the zones inside the executable.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvora::platform::tzif {

// The footer's rule for times after the last listed transition, e.g. "CET-1CEST,M3.5.0,M10.5.0/3".
struct Rule {
    int32_t standardOffset = 0;  // seconds east of UTC
    int32_t daylightOffset = 0;
    bool hasDaylight = false;
    struct Date {
        char kind = 'M';  // 'M' month.week.day, 'J' Julian day 1..365 without 29 February, 'N' day 0..365
        int month = 0, week = 0, day = 0;
        int32_t time = 7200;  // local seconds after midnight; may be negative or past 24 hours
    } start, end;
};

struct Zone {
    std::vector<int64_t> transitions;  // UTC seconds, ascending
    std::vector<int32_t> offsetAfter;  // the offset from each transition on
    int32_t offsetBefore = 0;          // before the first transition
    std::optional<Rule> rule;
};

// Parses TZif data of version 1 to 4; nullopt for anything else.
std::optional<Zone> parse(std::string_view data);

// Parses the POSIX TZ rule of a TZif footer; nullopt if it is malformed.
std::optional<Rule> parseRule(std::string_view text);

// Seconds east of UTC in the zone at a UTC instant.
int32_t offsetAt(const Zone& zone, int64_t utcSeconds);

}  // namespace kelvora::platform::tzif
