// A client's connection as any bytes, sent to a real service on loopback in two pieces split
// where the input's first byte says, then the sending side shut: whatever the HTTP library
// makes of them, the service must never crash, must end the connection, and must go on
// answering the next client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "http/server.h"
#include "store/open.h"

namespace {

struct Running {
    std::unique_ptr<kelvora::Store> store;
    std::unique_ptr<kelvora::Service> service;
    int port = -1;
};

Running& running() {
    static Running r = [] {
        Running made;
        const auto dir = std::filesystem::temp_directory_path() / ("kelvora-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        made.store = kelvora::openStore((dir / "fuzz.db").string());
        kelvora::ServiceConfig config;
        config.host = "127.0.0.1";
        config.port = 0;
        config.uiDir = "";
        config.logRequests = false;
        config.maxBodyBytes = 4096;
        made.service = std::make_unique<kelvora::Service>(config, *made.store);
        made.port = made.service->bind();
        if (made.port <= 0) std::abort();
        return made;
    }();
    return r;
}

// Sends the bytes, shuts the sending side and reads until the service closes; false when it
// neither answers nor closes within the deadlines.
bool converse(std::string_view first, std::string_view second) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(running().port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    for (const std::string_view piece : {first, second})
        if (!piece.empty()) (void)::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    bool ended = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 40000) <= 0) break;
        char buffer[16384];
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
            ended = true;
            break;
        }
    }
    ::close(fd);
    return ended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    if (!converse(bytes.substr(0, split), bytes.substr(split))) std::abort();
    // The service still answers a well-formed request.
    const std::string probe = "GET /api/auth/google/config HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (!converse(probe, {})) std::abort();
    return 0;
}
