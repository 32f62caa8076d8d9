#pragma once
// Who may do what, by role.
#include "domain/vocabulary.h"

namespace kelvora {

// Only doctors and their secretaries work at the desk; patients and support staff sign in elsewhere.
constexpr bool mayUsePortal(Role role) { return role == Role::Doctor || role == Role::Secretary; }

}  // namespace kelvora
