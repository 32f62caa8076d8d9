#include <nlohmann/json.hpp>

#include <memory>

#include "platform/gtk/gtk_shell.h"

namespace kelvora::platform::gtk {
namespace {

constexpr const char* handlerName = "kelvoraBridge";

// Rejections reach the page as plain texts, the way the UI expects them.
std::string bridgeScript(const std::string& origin) {
    const auto originLiteral = nlohmann::json(origin).dump();
    return "(() => {\n"
           "  if (window.top !== window || location.origin !== " + originLiteral + ") return;\n"
           "  const channel = window.webkit.messageHandlers." + handlerName + ";\n"
           "  const post = channel.postMessage.bind(channel);\n"
           "  async function invoke(command, args = {}, options) {\n"
           "    try {\n"
           "      await post({ command: String(command), args: args === undefined ? {} : args });\n"
           "    } catch (error) {\n"
           "      throw (error && typeof error.message === 'string') ? error.message : String(error);\n"
           "    }\n"
           "  }\n"
           "  const bridge = Object.freeze({ invoke });\n"
           "  for (const name of ['__KELVORA_INTERNALS__', '__KELVORA__'])\n"
           "    Object.defineProperty(window, name, { value: bridge, writable: false, configurable: false });\n"
           "})();\n";
}

struct BridgeData {
    WebKitWebView* view;
    std::string origin;
    const CommandHandler* dispatch;
};

// One pending promise. Its WebKit references are released on the main thread:
// a reply called from a worker hands its only reference over to the main loop.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
};

struct Settlement {
    std::shared_ptr<PendingReply> pending;
    Result<void> outcome;
};

gboolean settle(gpointer data) {
    std::unique_ptr<Settlement> settlement(static_cast<Settlement*>(data));
    auto* reply = settlement->pending->reply;
    if (!settlement->outcome) {
        webkit_script_message_reply_return_error_message(reply, settlement->outcome.error().message.c_str());
    } else {
        GObjectPtr<JSCValue> undefined(jsc_value_new_undefined(settlement->pending->context));
        webkit_script_message_reply_return_value(reply, undefined.get());
    }
    return G_SOURCE_REMOVE;
}

Reply replyFor(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    std::shared_ptr<PendingReply> pending(new PendingReply{reply, context});
    return [pending](Result<void> outcome) mutable {
        if (!pending) return;  // settled already
        // WebKit is not thread-safe: the promise is settled from the main loop.
        g_main_context_invoke(nullptr, settle, new Settlement{std::move(pending), std::move(outcome)});
    };
}

std::string textProperty(JSCValue* object, const char* name) {
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!jsc_value_is_string(value.get())) return {};
    GCharPtr text(jsc_value_to_string(value.get()));
    return text.get();
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer userData) {
    const auto* data = static_cast<const BridgeData*>(userData);
    const char* current = webkit_web_view_get_uri(data->view);
    const std::string pageUri = current ? current : "";
    if (pageUri.rfind(data->origin + "/", 0) != 0) {
        webkit_script_message_reply_return_error_message(reply, "commands are accepted only from the portal page");
        return TRUE;
    }
    if (!jsc_value_is_object(message)) {
        webkit_script_message_reply_return_error_message(reply, "malformed command call");
        return TRUE;
    }
    const auto command = textProperty(message, "command");
    GObjectPtr<JSCValue> args(jsc_value_object_get_property(message, "args"));
    GCharPtr json(jsc_value_to_json(args.get(), 0));
    const std::string argsJson = json ? json.get() : "null";

    auto settleReply = replyFor(reply, jsc_value_get_context(message));
    if (!(*data->dispatch)(command, argsJson, settleReply))
        settleReply(Error{"command " + command + " not found"});
    return TRUE;
}

}  // namespace

void installBridge(WebKitUserContentManager* manager, WebKitWebView* view, const ShellConfig& config) {
    const auto origin = config.origin();
    const auto source = bridgeScript(origin);
    const auto pattern = origin + "/*";
    const char* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handlerName, nullptr);
    auto* data = new BridgeData{view, origin, &config.dispatch};
    const auto signal = std::string("script-message-with-reply-received::") + handlerName;
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(onMessage), data,
                          [](gpointer p, GClosure*) { delete static_cast<BridgeData*>(p); }, GConnectFlags{});
}

}  // namespace kelvora::platform::gtk
