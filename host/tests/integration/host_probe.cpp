// Test build of the host: the real run operation and WebKitGTK shell over the
// fixture table. Once the page has loaded it prints the window's state, runs
// the script file named on its command line in the page, prints the result and
// closes the window.
//
//   kelvora-host-probe <script.js>   ->   WINDOW {...}\nRESULT <json>\n

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "app/run.h"
#include "platform/shell.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kelvora-host-probe <script.js>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    const std::string script{std::istreambuf_iterator<char>(in), {}};
    if (!in) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 2;
    }

    kelvora::app::HostHooks hooks;
    hooks.beforeRun = [&script](kelvora::platform::Shell& shell) {
        shell.onLoaded([&shell, &script] {
            const auto state = shell.windowState();
            std::cout << "WINDOW "
                      << nlohmann::json{{"title", state.title}, {"width", state.width}, {"height", state.height}}.dump()
                      << std::endl;
            shell.evaluate(script, [&shell](kelvora::Result<std::string> result) {
                // A script that threw is reported as "!error: " and its message.
                std::cout << "RESULT " << (result ? *result : "!error: " + result.error().message) << std::endl;
                shell.close();
            });
        });
    };
    return kelvora::app::runHost(kelvora::assets::embeddedTable(), hooks);
}
