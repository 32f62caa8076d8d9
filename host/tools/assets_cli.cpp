// Developer command over the embedded file table linked into the host.
//   kelvora-assets list        key, compressed size, plain size, script hash
//   kelvora-assets get PATH    what the private scheme answers for PATH

#include <iostream>
#include <string>
#include <string_view>

#include "app/context.h"
#include "assets/serve.h"
#include "assets/table.h"

namespace {

int list(const kelvora::assets::EmbeddedTable& table) {
    std::cout << "key\tcompressed\tplain\thash\n";
    for (const auto& file : table.files)
        std::cout << file.key << '\t' << file.data.size() << '\t' << file.plainSize << '\t'
                  << (file.scriptHash.empty() ? "-" : file.scriptHash) << '\n';
    return 0;
}

int get(const kelvora::assets::EmbeddedTable& table, std::string_view path) {
    const auto context = kelvora::app::buildContext(table);
    if (!context) {
        std::cerr << "kelvora-assets: " << context.error().message << '\n';
        return 1;
    }
    const auto response = kelvora::assets::serveAsset(table, context->securityPolicy, path);
    std::cout << "HTTP/1.1 " << response.status << ' ' << response.reason << '\n';
    for (const auto& [name, value] : response.headers) std::cout << name << ": " << value << '\n';
    std::cout << '\n';
    std::cout.write(response.body.data(), static_cast<std::streamsize>(response.body.size()));
    std::cout.flush();
    return response.status == 200 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto& table = kelvora::assets::embeddedTable();
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 2) return list(table);
    if (command == "get" && argc == 3) return get(table, argv[2]);
    std::cerr << "usage: kelvora-assets list\n       kelvora-assets get PATH\n";
    return 2;
}
