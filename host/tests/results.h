#pragma once
// Results in test expectations: EXPECT_EQ(call(), succeeded), EXPECT_EQ(call(), failedWith("text")).

#include <ostream>
#include <string>

#include "base/result.h"

namespace kelvora {

inline void PrintTo(const Result<void>& result, std::ostream* out) {
    *out << (result ? std::string("success") : "failure \"" + result.error().message + "\"");
}

namespace results {

inline const Result<void> succeeded{};
inline Result<void> failedWith(std::string text) { return Error{std::move(text)}; }

}  // namespace results
}  // namespace kelvora
