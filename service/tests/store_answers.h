#pragma once
// Everything a store answers about a database's records, as the client's JSON views, one answer a
// line: what a database written by an earlier build of the store must still answer under this one.
#include <string>

#include "domain/store.h"

namespace kelvora::testing {

// `today` fixes the day the Workspace's metrics and window are counted from.
std::string storeAnswers(Store& store, const std::string& today);

}  // namespace kelvora::testing
