#include "platform/webview2/webview2_shell.h"

#include <bcrypt.h>

#include <memory>

#include <nlohmann/json.hpp>

namespace kelvora::platform::webview2 {
namespace {

// The page's scripts share their world with the bridge (WebView2 has no script worlds of
// its own) and can reach window.chrome.webview.postMessage themselves. The bridge's
// messages carry a secret of this run, known only to the bridge's own closure, which runs
// before any page script; a message without it is not the bridge's and is dropped.
const std::string& bridgeSecret() {
    static const std::string secret = [] {
        unsigned char bytes[16] = {};
        BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        std::string hex;
        for (const unsigned char byte : bytes) {
            constexpr const char* digits = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        return hex;
    }();
    return secret;
}

struct Settlement {
    std::int64_t id;
    Result<void> outcome;
};

// The bridge's message: { secret, id, call: the JSON text the bridge script wrote,
// activation: the page's user activation when invoke ran, action: the user's clicks and key
// presses in the page so far }, each read by the bridge's closure where no page script reaches.
struct BridgeMessage {
    std::int64_t id = 0;
    std::string call;
    UserActivation activation;
};

std::optional<BridgeMessage> readBridgeMessage(std::wstring_view json) {
    // A message of the bridge's own is never much larger than its call.
    if (json.size() > 2 * maxPageMessageBytes + 512) return std::nullopt;
    const auto message = nlohmann::json::parse(narrow(json), nullptr, /*allow_exceptions=*/false);
    if (!message.is_object()) return std::nullopt;
    const auto secret = message.find("secret");
    if (secret == message.end() || !secret->is_string() || secret->get<std::string>() != bridgeSecret())
        return std::nullopt;
    BridgeMessage read;
    const auto id = message.find("id");
    const auto call = message.find("call");
    if (id == message.end() || !id->is_number_integer() || call == message.end() || !call->is_string())
        return std::nullopt;
    read.id = id->get<std::int64_t>();
    read.call = call->get<std::string>();
    const auto activation = message.find("activation");
    read.activation.active = activation != message.end() && activation->is_boolean() && activation->get<bool>();
    const auto action = message.find("action");
    if (action != message.end() && action->is_number_unsigned()) read.activation.action = action->get<std::uint64_t>();
    return read;
}

}  // namespace

void installBridge(com::ICoreWebView2* view, HWND window, const ShellConfig& config, std::function<void()> ready) {
    auto added = ScriptAdded::make([ready = std::move(ready)](HRESULT, LPCWSTR) -> HRESULT {
        ready();
        return S_OK;
    });
    view->AddScriptToExecuteOnDocumentCreated(widen(config.bridgeScript).c_str(), added.Get());

    // Only the top document's messages arrive here (a frame's go to the frame's own object,
    // which the host never listens to); its address must be the portal's own origin.
    auto received = WebMessageReceived::make(
        [window, &config](com::ICoreWebView2*, com::ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            TaskString source, json;
            args->get_Source(source.put());
            if (FAILED(args->get_WebMessageAsJson(json.put()))) return S_OK;
            auto message = readBridgeMessage(json.view());
            if (!message) return S_OK;
            const auto id = message->id;
            // Carried to the window's thread, where the web view may be called.
            Reply reply = [window, id](Result<void> outcome) {
                auto settlement = std::make_unique<Settlement>(Settlement{id, std::move(outcome)});
                if (PostMessageW(window, settleMessage, 0, reinterpret_cast<LPARAM>(settlement.get())))
                    settlement.release();
            };
            if (message->call.size() > maxPageMessageBytes) {
                reply(Error{std::string(pageMessageTooLargeText)});
                return S_OK;
            }
            deliverCall(config.origin(), narrow(source.view()), message->call, message->activation, config.dispatch, reply);
            return S_OK;
        });
    com::EventRegistrationToken token{};
    view->add_WebMessageReceived(received.Get(), &token);
}

void settleOnWindowThread(com::ICoreWebView2* view, LPARAM data) {
    const std::unique_ptr<Settlement> settlement(reinterpret_cast<Settlement*>(data));
    nlohmann::json answer{{"kelvoraReply", settlement->id}, {"error", nullptr}};
    if (!settlement->outcome) answer["error"] = settlement->outcome.error().message;
    if (view) view->PostWebMessageAsJson(widen(answer.dump()).c_str());
}

}  // namespace kelvora::platform::webview2

namespace kelvora::platform {

// In the page, before any page script: the user's activation and actions are read through
// what the closure took at document start, so a page script that redefines them later
// changes nothing here; the call goes to the host with the run's secret, and the host's
// answer, a message { kelvoraReply: id, error }, settles the promise.
std::string pagePostFunction() {
    const auto literal = [](std::string_view text) { return nlohmann::json(text).dump(); };
    return "(() => {\n"
           "    const webview = window.chrome.webview;\n"
           "    const postMessage = webview.postMessage.bind(webview);\n"
           "    const secret = " + literal(webview2::bridgeSecret()) + ";\n"
           "    const activation = navigator.userActivation;\n"
           "    const isActive = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(activation), 'isActive').get;\n"
           "    const apply = Reflect.apply;\n"
           "    let action = 0;\n"
           "    const count = (event) => { if (event.isTrusted) action += 1; };\n"
           "    window.addEventListener('pointerdown', count, true);\n"
           "    window.addEventListener('keydown', count, true);\n"
           "    const pending = new Map();\n"
           "    let last = 0;\n"
           "    webview.addEventListener('message', (event) => {\n"
           "      const answer = event.data;\n"
           "      const settle = answer && pending.get(answer.kelvoraReply);\n"
           "      if (!settle) return;\n"
           "      pending.delete(answer.kelvoraReply);\n"
           "      if (answer.error === null) settle.resolve(); else settle.reject(new Error(answer.error));\n"
           "    });\n"
           "    return (message) => new Promise((resolve, reject) => {\n"
           "      if (message.length > " + std::to_string(maxPageMessageBytes) + ") return reject(new Error(" +
           literal(pageMessageTooLargeText) + "));\n"
           "      const id = ++last;\n"
           "      pending.set(id, { resolve, reject });\n"
           "      postMessage({ secret, id, call: message, activation: apply(isActive, activation, []), action });\n"
           "    });\n"
           "  })()";
}

}  // namespace kelvora::platform
