#pragma once
// The typed lists of roles and statuses. Each value's text, as stored and as sent to the client,
// is written once, here.
#include <optional>
#include <string_view>
#include <utility>

namespace kelvora {

enum class Role { Doctor, Secretary, Patient, Support };
enum class AppointmentStatus { Pending, Confirmed, Completed, Cancelled };
enum class SecretaryStatus { Pending, Approved, Removed };  // a secretary's link to a doctor
enum class PublicationStatus { Pending, Approved };         // whether a doctor's profile is public
enum class ChatType { Patient, Support };

template <class E>
struct Vocabulary;

template <>
struct Vocabulary<Role> {
    static constexpr std::pair<Role, std::string_view> names[] = {
        {Role::Doctor, "doctor"}, {Role::Secretary, "secretary"}, {Role::Patient, "patient"}, {Role::Support, "support"}};
};

template <>
struct Vocabulary<AppointmentStatus> {
    static constexpr std::pair<AppointmentStatus, std::string_view> names[] = {
        {AppointmentStatus::Pending, "pending"},
        {AppointmentStatus::Confirmed, "confirmed"},
        {AppointmentStatus::Completed, "completed"},
        {AppointmentStatus::Cancelled, "cancelled"}};
};

template <>
struct Vocabulary<SecretaryStatus> {
    static constexpr std::pair<SecretaryStatus, std::string_view> names[] = {
        {SecretaryStatus::Pending, "pending"}, {SecretaryStatus::Approved, "approved"}, {SecretaryStatus::Removed, "removed"}};
};

template <>
struct Vocabulary<PublicationStatus> {
    static constexpr std::pair<PublicationStatus, std::string_view> names[] = {
        {PublicationStatus::Pending, "pending"}, {PublicationStatus::Approved, "approved"}};
};

template <>
struct Vocabulary<ChatType> {
    static constexpr std::pair<ChatType, std::string_view> names[] = {{ChatType::Patient, "patient"},
                                                                      {ChatType::Support, "support"}};
};

template <class E>
constexpr std::string_view toText(E value) {
    for (const auto& [v, text] : Vocabulary<E>::names)
        if (v == value) return text;
    return {};
}

// The value a text names, exactly as written above; nothing for any other text.
template <class E>
constexpr std::optional<E> fromText(std::string_view text) {
    for (const auto& [v, t] : Vocabulary<E>::names)
        if (t == text) return v;
    return std::nullopt;
}

}  // namespace kelvora
