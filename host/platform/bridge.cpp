#include "platform/bridge.h"

namespace kelvora::platform {

void deliverCall(std::string_view origin, std::string_view pageUri, const std::optional<PageCall>& call,
                 const CommandHandler& dispatch, const Reply& reply) {
    if (!pageUri.starts_with(std::string(origin) + "/"))
        return reply(Error{"commands are accepted only from the portal page"});
    if (!call) return reply(Error{"malformed command call"});
    if (!dispatch(call->command, call->argsJson, reply)) reply(Error{"command " + call->command + " not found"});
}

}  // namespace kelvora::platform
