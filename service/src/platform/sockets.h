#pragma once
// What the service's connection front needs of the system's sockets: accepted connections
// driven without blocking, one readiness wait over many of them, and a way for other
// threads to interrupt that wait. One implementation per platform: sockets_posix.cpp and
// sockets_windows.cpp.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::platform {

using Socket = std::intptr_t;  // a file descriptor on POSIX, a SOCKET handle on Windows

// An accepted connection: non-blocking, and small answers leave at once (no Nagle delay).
void prepareConnection(Socket socket);
// The listening socket's queue of connections not yet accepted: as long as the system allows,
// so that a burst of connections is not refused before the service gets to them.
void widenListenQueue(Socket listening);
void closeSocket(Socket socket);
void stopSending(Socket socket);  // the peer reads the end of our answer; reading goes on

enum class Io { Done, WouldBlock, Closed };
struct IoResult {
    Io status;
    size_t bytes = 0;
};
IoResult receive(Socket socket, char* buffer, size_t size);
IoResult send(Socket socket, const char* data, size_t size);

struct Endpoint {
    std::string address;  // numeric, without brackets for IPv6
    int port = 0;
};
Endpoint peerOf(Socket socket);
Endpoint localOf(Socket socket);

struct PollItem {
    Socket socket;
    bool wantRead = false;
    bool wantWrite = false;
    // Filled by pollSockets: ready to read (or closed by the peer), ready to write, failed.
    bool readable = false;
    bool writable = false;
    bool failed = false;
};
// Waits until one of the items is ready or `timeoutMs` passes (-1: no limit).
void pollSockets(std::vector<PollItem>& items, int timeoutMs);

// A wait of `timeoutMs` (-1: no limit) taken as looks of at most `sliceMs` each, for a poll
// that may sleep through a readiness: each look sees the sockets afresh, so a missed one costs
// a slice instead of the whole wait. `look(ms)` answers as poll does: above 0 ready, 0 nothing
// in time, below 0 failed; the first answer other than 0 ends the wait.
template <class Look>
int waitInSlices(int timeoutMs, int sliceMs, Look look) {
    for (int left = timeoutMs;;) {
        const int slice = left < 0 || left > sliceMs ? sliceMs : left;
        const int n = look(slice);
        if (n != 0) return n;
        if (left >= 0 && (left -= slice) <= 0) return 0;
    }
}

// Interrupts a pollSockets wait from another thread: its socket() becomes readable after wake().
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    Socket socket() const { return readEnd_; }
    void wake();
    void drain();

private:
    Socket readEnd_;
    Socket writeEnd_;
    std::atomic<bool> sent_{false};  // Windows: a wake is on its way or unread, so others need not send one
};

}  // namespace kelvora::platform
