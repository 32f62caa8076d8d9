#include "platform/bridge.h"

#include <nlohmann/json.hpp>

namespace kelvora::platform {

std::optional<PageCall> readPageCall(std::string_view messageJson) {
    const auto message = nlohmann::json::parse(messageJson, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) return std::nullopt;
    const auto args = message.find("args");
    return PageCall{message["command"].get<std::string>(), args == message.end() ? "null" : args->dump()};
}

void deliverCall(std::string_view origin, std::string_view pageUri, std::string_view messageJson,
                 const UserActivation& activation, const CommandHandler& dispatch, const Reply& reply) {
    if (!pageUri.starts_with(std::string(origin) + "/"))
        return reply(Error{"commands are accepted only from the portal page"});
    if (messageJson.size() > maxPageMessageBytes) return reply(Error{std::string(pageMessageTooLargeText)});
    const auto call = readPageCall(messageJson);
    if (!call) return reply(Error{"malformed command call"});
    if (!dispatch(call->command, call->argsJson, activation, reply)) reply(Error{"command " + call->command + " not found"});
}

}  // namespace kelvora::platform
