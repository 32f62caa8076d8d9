// Sockets on Linux and other POSIX systems.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvora::platform {
namespace {

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

Endpoint endpointOf(const sockaddr_storage& addr) {
    Endpoint e;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        e.port = ntohs(in.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        e.port = ntohs(in6.sin6_port);
    }
    e.address = text;
    return e;
}

}  // namespace

void prepareConnection(Socket socket) {
    const int fd = int(socket);
    setNonBlocking(fd);
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

void widenListenQueue(Socket listening) { ::listen(int(listening), SOMAXCONN); }

void closeSocket(Socket socket) { ::close(int(socket)); }

void stopSending(Socket socket) { ::shutdown(int(socket), SHUT_WR); }

IoResult receive(Socket socket, char* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::recv(int(socket), buffer, size, 0);
        if (n > 0) return {Io::Done, size_t(n)};
        if (n == 0) return {Io::Closed, 0};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {Io::WouldBlock, 0};
        return {Io::Closed, 0};
    }
}

IoResult send(Socket socket, const char* data, size_t size) {
    for (;;) {
        // MSG_NOSIGNAL: a peer that has gone away is an error to handle, not a SIGPIPE.
        const ssize_t n = ::send(int(socket), data, size, MSG_NOSIGNAL);
        if (n >= 0) return {Io::Done, size_t(n)};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {Io::WouldBlock, 0};
        return {Io::Closed, 0};
    }
}

Endpoint peerOf(Socket socket) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(int(socket), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    return endpointOf(addr);
}

Endpoint localOf(Socket socket) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(int(socket), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    return endpointOf(addr);
}

void pollSockets(std::vector<PollItem>& items, int timeoutMs) {
    std::vector<pollfd> fds(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        fds[i].fd = int(items[i].socket);
        fds[i].events = short((items[i].wantRead ? POLLIN : 0) | (items[i].wantWrite ? POLLOUT : 0));
    }
    int n;
    do {
        n = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    } while (n < 0 && errno == EINTR);
    for (size_t i = 0; i < items.size(); ++i) {
        const short r = n > 0 ? fds[i].revents : 0;
        items[i].readable = (r & (POLLIN | POLLHUP)) != 0;
        items[i].writable = (r & POLLOUT) != 0;
        items[i].failed = (r & (POLLERR | POLLNVAL)) != 0;
    }
}

Waker::Waker() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot create the connection front's wake pipe");
    readEnd_ = fds[0];
    writeEnd_ = fds[1];
}

Waker::~Waker() {
    ::close(int(readEnd_));
    ::close(int(writeEnd_));
}

void Waker::wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t n = ::write(int(writeEnd_), &byte, 1);
}

void Waker::drain() {
    char buffer[64];
    while (::read(int(readEnd_), buffer, sizeof buffer) > 0) {
    }
}

}  // namespace kelvora::platform
