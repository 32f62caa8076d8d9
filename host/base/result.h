#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kelvora {

// Why a call failed, in the words that reach the page or standard error.
struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

// The value of a call that can fail, or why it failed. The members are the part
// of std::expected<T, Error> the host uses, so the two can trade places once the
// project's language level has it.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(state_); }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, Error> state_;
};

// A call that gives nothing back when it succeeds.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool has_value() const { return !error_; }
    explicit operator bool() const { return has_value(); }
    const Error& error() const { return *error_; }

    bool operator==(const Result&) const = default;

private:
    std::optional<Error> error_;
};

}  // namespace kelvora
