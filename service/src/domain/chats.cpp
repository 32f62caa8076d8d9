#include "domain/chats.h"

namespace kelvora {

const std::string& otherParty(const Chat& chat) { return chat.participantIds.back(); }

std::string messageFingerprint(const std::string& authorUid, const std::string& text) {
    return Json::array({authorUid, text}).dump();
}

}  // namespace kelvora
