#pragma once
// cpp-httplib's server with a connection front of its own. The library gives every connection
// a worker thread for as long as it stays open, so a few idle or slowly sending clients hold
// every worker and the service stops answering. Here one thread watches all connections
// without blocking: it reads what arrives, lets a request through only once it is complete
// (framing.h), holds each wait to a deadline, and writes answers out as the peer takes them.
// Workers only ever run complete requests through the library's routing and handlers.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <httplib.h>

#include "domain/errors.h"
#include "http/framing.h"
#include "platform/sockets.h"

namespace kelvora {

struct ConnectionLimits {
    int workers = 0;                   // 0: four per processor, at least 16
    // Open connections from one address and in all: enough that one client's idle sockets are
    // simply held rather than churned, below the usual limit of 1024 open files a process.
    size_t perAddress = 600;
    size_t total = 900;
    int idleSeconds = 10;              // a new connection's wait for its first request
    int keepAliveSeconds = 5;          // the wait for the next request on a kept connection
    int headSeconds = 10;              // from a request's first byte to the end of its head
    int bodySeconds = 30;              // from the end of the head to the end of the body
    int writeSeconds = 30;             // for the peer to take an answer
    int requestsPerConnection = 100;
    framing::Limits framing;
};

class FrontedServer : public httplib::Server {
public:
    // The complete answer (status line, headers, body) to a request refused while framing;
    // `head` holds what arrived of the request's head.
    using EarlyAnswer = std::function<std::string(Refusal refusal, std::string_view head)>;

    FrontedServer(ConnectionLimits limits, EarlyAnswer earlyAnswer);
    ~FrontedServer() override;

    struct Connection;

private:
    class Queue;
    friend class Queue;

    // Called by the library for every accepted socket, on its accepting thread.
    bool process_and_close_socket(socket_t sock) override;

    void start();
    void shutdown();
    void watch();  // the front's thread
    void adopt(platform::Socket socket);
    void admit(std::unique_ptr<Connection> connection);
    void readFrom(Connection& c);
    void frame(Connection& c);
    void writeTo(Connection& c);
    void finishAnswer(Connection& c);
    void close(Connection& c);
    void serve(Connection& c, std::string request);  // on a worker
    void handBack(Connection& c);

    ConnectionLimits limits_;
    EarlyAnswer earlyAnswer_;
    std::unique_ptr<httplib::ThreadPool> workers_;
    std::unique_ptr<platform::Waker> waker_;
    std::thread watcher_;

    // Handed to the front's thread by other threads.
    std::mutex inboxMutex_;
    std::vector<platform::Socket> accepted_;
    std::vector<Connection*> returned_;
    bool stopping_ = false;

    // Owned by the front's thread while it runs.
    std::unordered_map<platform::Socket, std::unique_ptr<Connection>> connections_;
    std::unordered_map<std::string, size_t> perAddress_;
};

}  // namespace kelvora
