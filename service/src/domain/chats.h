#pragma once
// The rules of the desk's chats: who it may write to, whose chats it reads, who the other party is.
#include <cstdint>
#include <string>
#include <string_view>

#include "domain/types.h"

namespace kelvora {

// Support has no account of its own; its chats name it by this id and name.
inline constexpr std::string_view kSupportUid = "kelvora-support";
inline constexpr std::string_view kSupportName = "الدعم الفني";

// The desk writes first only to a patient who has booked with its doctor and whose account is open.
constexpr bool deskMayWriteTo(const User& peer, bool bookedWithDoctor) {
    return peer.role == Role::Patient && !peer.disabled && bookedWithDoctor;
}

// A desk reads and writes only its own doctor's chats.
constexpr bool ownsChat(int64_t deskDoctorId, int64_t chatDoctorId) { return deskDoctorId == chatDoctorId; }

// The party across from the doctor: the patient, or support.
const std::string& otherParty(const Chat& chat);

// The details of a message, to tell a replay from a reuse of its client id.
std::string messageFingerprint(const std::string& authorUid, const std::string& text);

}  // namespace kelvora
