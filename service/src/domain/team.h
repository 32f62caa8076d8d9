#pragma once
// The rules of a doctor's secretaries.
#include "domain/vocabulary.h"

namespace kelvora {

// A removed secretary is gone from the desk: approving or removing them again finds no one.
constexpr bool isOnDesk(SecretaryStatus status) { return status != SecretaryStatus::Removed; }

}  // namespace kelvora
