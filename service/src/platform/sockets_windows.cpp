// Sockets on Windows (Winsock 2).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>
#include <thread>

#include "platform/sockets.h"

namespace kelvora::platform {
namespace {

Endpoint endpointOf(const sockaddr_storage& addr) {
    Endpoint e;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        e.port = ntohs(in.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        e.port = ntohs(in6.sin6_port);
    }
    e.address = text;
    return e;
}

bool wouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

}  // namespace

void prepareConnection(Socket socket) {
    u_long nonBlocking = 1;
    ioctlsocket(SOCKET(socket), FIONBIO, &nonBlocking);
    BOOL yes = TRUE;
    setsockopt(SOCKET(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
}

void widenListenQueue(Socket listening) { listen(SOCKET(listening), SOMAXCONN); }

void closeSocket(Socket socket) { closesocket(SOCKET(socket)); }

void stopSending(Socket socket) { shutdown(SOCKET(socket), SD_SEND); }

IoResult receive(Socket socket, char* buffer, size_t size) {
    const int n = recv(SOCKET(socket), buffer, int(size > 1 << 30 ? 1 << 30 : size), 0);
    if (n > 0) return {Io::Done, size_t(n)};
    if (n == 0) return {Io::Closed, 0};
    return {wouldBlock() ? Io::WouldBlock : Io::Closed, 0};
}

IoResult send(Socket socket, const char* data, size_t size) {
    const int n = ::send(SOCKET(socket), data, int(size > 1 << 30 ? 1 << 30 : size), 0);
    if (n >= 0) return {Io::Done, size_t(n)};
    return {wouldBlock() ? Io::WouldBlock : Io::Closed, 0};
}

Endpoint peerOf(Socket socket) {
    sockaddr_storage addr{};
    int len = sizeof addr;
    if (getpeername(SOCKET(socket), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    return endpointOf(addr);
}

Endpoint localOf(Socket socket) {
    sockaddr_storage addr{};
    int len = sizeof addr;
    if (getsockname(SOCKET(socket), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    return endpointOf(addr);
}

void pollSockets(std::vector<PollItem>& items, int timeoutMs) {
    std::vector<WSAPOLLFD> fds(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        fds[i].fd = SOCKET(items[i].socket);
        fds[i].events = short((items[i].wantRead ? POLLRDNORM : 0) | (items[i].wantWrite ? POLLWRNORM : 0));
    }
    // WSAPoll can sleep through a readiness: under wine the front's wake datagram was found
    // waiting unread at the end of a whole wait. Looking again every 50 ms bounds what such a
    // miss costs.
    const int n = waitInSlices(timeoutMs, 50, [&](int ms) { return WSAPoll(fds.data(), ULONG(fds.size()), ms); });
    for (size_t i = 0; i < items.size(); ++i) {
        const short r = n > 0 ? fds[i].revents : 0;
        items[i].readable = (r & (POLLRDNORM | POLLHUP)) != 0;
        items[i].writable = (r & POLLWRNORM) != 0;
        items[i].failed = (r & (POLLERR | POLLNVAL)) != 0;
    }
}

// Winsock polls sockets only: a loopback UDP socket sending to itself stands in for a pipe.
Waker::Waker() {
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) throw std::runtime_error("cannot create the connection front's wake socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        closesocket(s);
        throw std::runtime_error("cannot connect the connection front's wake socket");
    }
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    readEnd_ = Socket(s);
    writeEnd_ = Socket(s);
}

Waker::~Waker() { closesocket(SOCKET(readEnd_)); }

// One wake on its way is enough: other threads' wakes only mark it. That also keeps two threads
// from sending at once, which wine can refuse with WSAEWOULDBLOCK (the refused wake was lost and
// a new connection waited unanswered); a refused send is made again until it leaves.
void Waker::wake() {
    if (sent_.exchange(true)) return;
    const char byte = 1;
    while (::send(SOCKET(writeEnd_), &byte, 1, 0) != 1) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) {  // closed at shutdown: nothing to wake
            sent_ = false;
            return;
        }
        std::this_thread::yield();
    }
}

// Reads every wake, then clears the mark: a wake marked before the clearing is seen by the
// watcher's next look at its inbox, and one after it sends anew.
void Waker::drain() {
    char buffer[64];
    while (recv(SOCKET(readEnd_), buffer, sizeof buffer, 0) > 0) {
    }
    sent_ = false;
}

}  // namespace kelvora::platform
