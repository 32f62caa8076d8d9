#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/gtk/gtk_shell.h"

namespace kelvora::platform::gtk {
namespace {

constexpr const char* handlerName = "kelvoraBridge";
// A script world of the bridge's own: no page's script, in any frame, sees the handler.
constexpr const char* worldName = "kelvora-bridge";
constexpr const char* callEvent = "kelvora-bridge-call";
constexpr const char* replyEvent = "kelvora-bridge-reply";

struct BridgeData {
    WebKitWebView* view;
    std::string origin;
    const CommandHandler* dispatch;
    const std::uint64_t* userActions;
};

// One pending promise. Its WebKit references are released on the main thread:
// a reply called from a worker hands its only reference over to the main loop.
struct PendingReply {
    ScriptReplyPtr reply;
    GObjectPtr<JSCContext> context;
};

struct Settlement {
    std::shared_ptr<PendingReply> pending;
    Result<void> outcome;
};

gboolean settle(gpointer data) {
    const auto settlement = takeBack<Settlement>(data);
    auto* reply = settlement->pending->reply.get();
    if (!settlement->outcome) {
        webkit_script_message_reply_return_error_message(reply, settlement->outcome.error().message.c_str());
    } else {
        const GObjectPtr<JSCValue> undefined(jsc_value_new_undefined(settlement->pending->context.get()));
        webkit_script_message_reply_return_value(reply, undefined.get());
    }
    return G_SOURCE_REMOVE;
}

Reply replyFor(WebKitScriptMessageReply* reply, JSCContext* context) {
    auto pending = std::make_shared<PendingReply>(
        PendingReply{ScriptReplyPtr(webkit_script_message_reply_ref(reply)), newReference(context)});
    return [pending](Result<void> outcome) mutable {
        if (!pending) return;  // settled already
        // WebKit is not thread-safe: the promise is settled from the main loop.
        g_main_context_invoke(nullptr, settle,
                              handOver(std::make_unique<Settlement>(Settlement{std::move(pending), std::move(outcome)})));
    };
}

// The relay of the bridge's own script world, in the top frame of the private
// origin only: the one place where the message handler can be reached. It
// takes the calls the page's bridge object dispatches as events on the
// document (the DOM is the one thing the worlds share) and answers the same way.
// It reads the page's user activation itself, in its own world, where no page
// script can change what navigator.userActivation says; the event is
// dispatched inside invoke, so it is the activation of the calling moment.
// A call too large to be one is refused here, before the engine copies it over.
std::string relayScript(const std::string& origin) {
    return "(() => {\n"
           "  if (window.top !== window || location.origin !== " + nlohmann::json(origin).dump() + ") return;\n"
           "  const channel = window.webkit.messageHandlers." + std::string(handlerName) + ";\n"
           "  const activation = navigator.userActivation;\n"
           "  document.addEventListener('" + std::string(callEvent) + "', (event) => {\n"
           "    if (typeof event.detail !== 'string') return;\n"
           "    const space = event.detail.indexOf(' ');\n"
           "    const id = Number(event.detail.slice(0, space));\n"
           "    const answer = (error) => document.dispatchEvent(new CustomEvent('" + std::string(replyEvent) +
           "', { detail: JSON.stringify({ id, error }) }));\n"
           "    const call = event.detail.slice(space + 1);\n"
           "    if (call.length > " + std::to_string(maxPageMessageBytes) + ") return answer(" +
           nlohmann::json(pageMessageTooLargeText).dump() + ");\n"
           "    channel.postMessage({ call, activation: activation.isActive }).then(() => answer(null),\n"
           "      (error) => answer(String(error && typeof error.message === 'string' ? error.message : error)));\n"
           "  });\n"
           "})();\n";
}

// The relay's message: { call: the JSON text the bridge script wrote, activation }.
// The call's length is read before its text, so that an oversized one is never copied.
struct RelayedCall {
    std::string text;
    bool tooLarge = false;
    bool activation = false;
};

RelayedCall readRelayed(JSCValue* message) {
    RelayedCall relayed;
    if (!jsc_value_is_object(message)) return relayed;
    const GObjectPtr<JSCValue> call(jsc_value_object_get_property(message, "call"));
    const GObjectPtr<JSCValue> activation(jsc_value_object_get_property(message, "activation"));
    relayed.activation = jsc_value_is_boolean(activation.get()) && jsc_value_to_boolean(activation.get());
    if (!jsc_value_is_string(call.get())) return relayed;
    const GObjectPtr<JSCValue> length(jsc_value_object_get_property(call.get(), "length"));
    if (jsc_value_to_double(length.get()) > double(maxPageMessageBytes)) {
        relayed.tooLarge = true;
        return relayed;
    }
    const GCharPtr text(jsc_value_to_string(call.get()));
    relayed.text = text.get();
    return relayed;
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer userData) {
    const auto* data = static_cast<const BridgeData*>(userData);
    const char* pageUri = webkit_web_view_get_uri(data->view);
    const auto relayed = readRelayed(message);
    auto answer = replyFor(reply, jsc_value_get_context(message));
    if (relayed.tooLarge) {
        answer(Error{std::string(pageMessageTooLargeText)});
        return TRUE;
    }
    deliverCall(data->origin, pageUri ? pageUri : "", relayed.text, {relayed.activation, *data->userActions},
                *data->dispatch, answer);
    return TRUE;
}

}  // namespace

void installBridge(WebKitUserContentManager* manager, WebKitWebView* view, const ShellConfig& config,
                   const std::uint64_t& userActions) {
    const auto origin = config.origin();
    const auto pattern = origin + "/*";
    const char* allow[] = {pattern.c_str(), nullptr};
    const UserScriptPtr script(webkit_user_script_new(config.bridgeScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    const UserScriptPtr relay(webkit_user_script_new_for_world(relayScript(origin).c_str(),
                                                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, worldName,
                                                               allow, nullptr));
    webkit_user_content_manager_add_script(manager, relay.get());

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handlerName, worldName);
    auto data = std::make_unique<BridgeData>(BridgeData{view, origin, &config.dispatch, &userActions});
    const auto signal = std::string("script-message-with-reply-received::") + handlerName;
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(onMessage), handOver(std::move(data)),
                          [](gpointer p, GClosure*) { destroyHandedOver<BridgeData>(p); }, GConnectFlags{});
}

}  // namespace kelvora::platform::gtk

namespace kelvora::platform {

// In the page's world: hands each call to the relay as a document event and
// settles its promise with the relay's answer event, which carries the Reply.
std::string pagePostFunction() {
    const std::string call = gtk::callEvent, reply = gtk::replyEvent;
    return "(() => {\n"
           "    const pending = new Map();\n"
           "    let last = 0;\n"
           "    document.addEventListener('" + reply + "', (event) => {\n"
           "      const answer = typeof event.detail === 'string' ? JSON.parse(event.detail) : null;\n"
           "      const settle = answer && pending.get(answer.id);\n"
           "      if (!settle) return;\n"
           "      pending.delete(answer.id);\n"
           "      if (answer.error === null) settle.resolve(); else settle.reject(new Error(answer.error));\n"
           "    });\n"
           "    return (message) => new Promise((resolve, reject) => {\n"
           "      const id = ++last;\n"
           "      pending.set(id, { resolve, reject });\n"
           "      document.dispatchEvent(new CustomEvent('" + call + "', { detail: id + ' ' + message }));\n"
           "    });\n"
           "  })()";
}

}  // namespace kelvora::platform
