#include <memory>
#include <optional>

#include "platform/gtk/gtk_shell.h"

namespace kelvora::platform::gtk {
namespace {

constexpr const char* handlerName = "kelvoraBridge";

struct BridgeData {
    WebKitWebView* view;
    std::string origin;
    const CommandHandler* dispatch;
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

std::string textProperty(JSCValue* object, const char* name) {
    const GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!jsc_value_is_string(value.get())) return {};
    const GCharPtr text(jsc_value_to_string(value.get()));
    return text.get();
}

// The message the bridge script posts, { command, args }; nullopt for anything else.
std::optional<PageCall> readCall(JSCValue* message) {
    if (!jsc_value_is_object(message)) return std::nullopt;
    const GObjectPtr<JSCValue> args(jsc_value_object_get_property(message, "args"));
    const GCharPtr json(jsc_value_to_json(args.get(), 0));
    return PageCall{textProperty(message, "command"), json ? json.get() : "null"};
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer userData) {
    const auto* data = static_cast<const BridgeData*>(userData);
    const char* pageUri = webkit_web_view_get_uri(data->view);
    deliverCall(data->origin, pageUri ? pageUri : "", readCall(message), *data->dispatch,
                replyFor(reply, jsc_value_get_context(message)));
    return TRUE;
}

}  // namespace

void installBridge(WebKitUserContentManager* manager, WebKitWebView* view, const ShellConfig& config) {
    const auto origin = config.origin();
    const auto pattern = origin + "/*";
    const char* allow[] = {pattern.c_str(), nullptr};
    const UserScriptPtr script(webkit_user_script_new(config.bridgeScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handlerName, nullptr);
    auto data = std::make_unique<BridgeData>(BridgeData{view, origin, &config.dispatch});
    const auto signal = std::string("script-message-with-reply-received::") + handlerName;
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(onMessage), handOver(std::move(data)),
                          [](gpointer p, GClosure*) { destroyHandedOver<BridgeData>(p); }, GConnectFlags{});
}

}  // namespace kelvora::platform::gtk

namespace kelvora::platform {

// Captured once at document start, before any page script could replace the
// channel; WebKit settles the promise postMessage returns with the Reply.
std::string pagePostFunction() {
    return std::string("(() => {\n"
                       "    const channel = window.webkit.messageHandlers.") +
           gtk::handlerName + ";\n    return channel.postMessage.bind(channel);\n  })()";
}

}  // namespace kelvora::platform
