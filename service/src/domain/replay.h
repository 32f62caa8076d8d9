#pragma once
// Clients make an id for every request they may send again: an answer lost on the way, a queue
// replayed after a day offline. A request that names an id already stored is a replay when its
// details are the stored ones, answered with the stored record and nothing written twice; with
// other details the id was reused, and the request is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora {

constexpr bool isReplay(std::string_view storedDetails, std::string_view sentDetails) {
    return storedDetails == sentDetails;
}

// A change that replaces a record's value (a booking's status, a doctor's template list) carries
// the id its desk made once for it, "<kind>-<milliseconds>-<random>", the milliseconds read from
// the desk's clock when the change was made; every resend carries the same id. The service applies
// such a change only while no newer change of the same record has been applied. Older is:
//  - a change whose id was already applied to the record (a second delivery, whoever sends it);
//  - a change made by a desk before another change of that desk already applied to the record
//    (an abandoned request that arrives after the desk's next one).
// A desk is one session: one browser, one clock, so the times in its ids order its own changes.
// The times of two sessions are never compared, as two computers' clocks differ: between desks
// the change that arrives last wins. Requests of an ended session are turned away before this.
// An older change is answered as accepted, with the record as it stands, and changes nothing.
struct ChangeMark {
    std::string id;
    std::string desk;                // a digest of the session, stable while the session lives
    std::optional<int64_t> madeAt;   // from the id; none for an id of another form
};

// The milliseconds of an id of the form "<kind>-<milliseconds>-<random>".
constexpr std::optional<int64_t> changeMadeAt(std::string_view id) {
    const size_t last = id.rfind('-');
    if (last == std::string_view::npos || last + 1 == id.size() || last == 0) return std::nullopt;
    const size_t before = id.rfind('-', last - 1);
    if (before == std::string_view::npos || before == 0) return std::nullopt;
    const std::string_view digits = id.substr(before + 1, last - before - 1);
    if (digits.empty() || digits.size() > 15) return std::nullopt;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The records such changes replace, as the store names them.
inline std::string appointmentStatusRecord(int64_t appointmentId) { return "appointment:" + std::to_string(appointmentId); }
inline const std::string kShiftsRecord = "shifts";

// Whether the applied change `applied` makes `sent` an older change of the same record.
inline bool isOlderChange(const ChangeMark& sent, const ChangeMark& applied) {
    if (sent.id == applied.id) return true;
    return sent.desk == applied.desk && sent.madeAt && applied.madeAt && *sent.madeAt < *applied.madeAt;
}

}  // namespace kelvora
