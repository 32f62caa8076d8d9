#pragma once
// The service's own rules for open connections, beside the HTTP library that reads and writes
// them: how many one address and all addresses may hold, which connection makes room for a
// newcomer, and the deadline of each stage of a request. The library reports every stage; a
// connection past its deadline, or chosen to make room, has its socket shut down, and the
// library then closes it as it would any connection its peer has ended.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace kelvora {

struct ConnectionLimits {
    int threads = 0;  // the library's polling threads; 0: one per processor, at least 2
    int workers = 0;  // threads that run handlers; 0: four per processor, at least 16
    // Open connections from one address and in all: enough that one client's idle sockets are
    // simply held rather than churned, below the usual limit of 1024 open files a process.
    size_t perAddress = 600;
    size_t total = 900;
    int idleSeconds = 10;              // a new connection's wait for its first request line
    int keepAliveSeconds = 5;          // the wait for the next request on a kept connection
    int headSeconds = 10;              // from a request line to the end of its head
    int bodySeconds = 30;              // from the end of the head to the end of the body
    int writeSeconds = 30;             // for the peer to take an answer
    int requestsPerConnection = 100;
};

class ConnectionTable {
public:
    using Socket = std::intptr_t;  // a file descriptor on POSIX, a SOCKET handle on Windows
    struct Entry;

    explicit ConnectionTable(const ConnectionLimits& limits);
    ~ConnectionTable();
    ConnectionTable(const ConnectionTable&) = delete;
    ConnectionTable& operator=(const ConnectionTable&) = delete;

    // A connection the library has accepted. When its address, or the whole service, holds
    // as many as allowed, another connection makes room, or this one is shut down at once.
    Entry* opened(Socket socket, std::string address);
    void closed(Entry* entry);  // the library has closed it

    // The stages of a request, each with its own deadline.
    void requestLineRead(Entry* entry);
    void headRead(Entry* entry);
    void working(Entry* entry);    // a handler runs: no deadline
    void answering(Entry* entry);  // the answer is queued
    void answered(Entry* entry);   // completely sent; the connection waits for the next request
    // Requests this connection has had answered so far.
    int served(const Entry* entry) const;

private:
    using Clock = std::chrono::steady_clock;
    void setDeadline(Entry& entry, Clock::time_point deadline);
    void shutDown(Entry& entry);
    Entry* makeRoomFor(const std::string& address);
    void watch();

    ConnectionLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Clock::time_point nextWake_;
    bool stopping_ = false;
    std::unordered_set<Entry*> entries_;
    std::unordered_map<std::string, size_t> perAddress_;  // connections not shut down, by address
    size_t open_ = 0;                                      // the same, in all
    std::thread watcher_;
};

}  // namespace kelvora
