#include "commands/bridge_script.h"

#include <nlohmann/json.hpp>

namespace kelvora::commands {

std::string bridgeScript(std::string_view origin, std::string_view post) {
    const auto originLiteral = nlohmann::json(origin).dump();
    // Rejections reach the page as plain texts, the way the UI expects them. The
    // call travels as JSON text: nothing in it can be cut short on the way, and
    // arguments that JSON cannot carry are refused here at once.
    // The object goes out under both names the client looks for: its native
    // bridge module (ui/core/nativeBridge.ts) calls __KELVORA_INTERNALS__, and its
    // desktop detection (ui/core/desktop.ts) also accepts the public alias
    // __KELVORA__; one frozen object, and neither name can be replaced by the page.
    return "(() => {\n"
           "  if (window.top !== window || location.origin !== " + originLiteral + ") return;\n"
           "  const post = " + std::string(post) + ";\n"
           "  async function invoke(command, args = {}, options) {\n"
           "    let message;\n"
           "    try {\n"
           "      message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });\n"
           "    } catch {\n"
           "      const name = typeof command === 'string' ? command : typeof command;\n"
           "      throw 'invalid arguments for command ' + name + ': they cannot be sent as JSON';\n"
           "    }\n"
           "    try {\n"
           "      await post(message);\n"
           "    } catch (error) {\n"
           "      throw (error && typeof error.message === 'string') ? error.message : String(error);\n"
           "    }\n"
           "  }\n"
           "  const bridge = Object.freeze({ invoke });\n"
           "  for (const name of ['__KELVORA_INTERNALS__', '__KELVORA__'])\n"
           "    Object.defineProperty(window, name, { value: bridge, writable: false, configurable: false });\n"
           "})();\n";
}

}  // namespace kelvora::commands
