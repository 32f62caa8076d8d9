#pragma once
// Clients make an id for every request they may send again: an answer lost on the way, a queue
// replayed after a day offline. A request that names an id already stored is a replay when its
// details are the stored ones, answered with the stored record and nothing written twice; with
// other details the id was reused, and the request is refused.
#include <string_view>

namespace kelvora {

constexpr bool isReplay(std::string_view storedDetails, std::string_view sentDetails) {
    return storedDetails == sentDetails;
}

}  // namespace kelvora
