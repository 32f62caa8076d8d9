#include "http/connections.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kelvora {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadChunk = 16 * 1024;
constexpr size_t kReadPerWake = 256 * 1024;  // per connection and wake-up: one fast sender cannot starve the rest
constexpr auto kLinger = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 1024 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace

struct FrontedServer::Connection {
    enum class State { Reading, Working, Writing, Closing };

    explicit Connection(platform::Socket s, framing::Limits limits) : socket(s), framer(limits) {}

    platform::Socket socket;
    platform::Endpoint peer;
    State state = State::Reading;
    std::string in;   // received and not yet part of an answered request
    std::string out;  // the answer on its way out
    size_t sent = 0;
    framing::RequestFramer framer;
    int served = 0;
    bool closeAfterWrite = false;
    bool continueSent = false;
    bool peerDone = false;           // the peer has closed its side
    Clock::time_point waitingSince;  // when the connection last began to wait for a request
    Clock::time_point deadline;      // for whatever it waits for now
    size_t discarded = 0;            // read and thrown away while closing
};

namespace {

// One request as the library reads it, and the connection its answer goes to.
class RequestStream final : public httplib::Stream {
public:
    RequestStream(FrontedServer::Connection& c, std::string request) : c_(c), request_(std::move(request)) {}

    bool is_readable() const override { return at_ < request_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, request_.size() - at_);
        std::memcpy(ptr, request_.data() + at_, n);
        at_ += n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        c_.out.append(ptr, size);  // sent as one piece once the answer is complete
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.peer.address;
        port = c_.peer.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        const auto local = platform::localOf(c_.socket);
        ip = local.address;
        port = local.port;
    }
    socket_t socket() const override { return socket_t(c_.socket); }

private:
    FrontedServer::Connection& c_;
    std::string request_;
    size_t at_ = 0;
};

}  // namespace

// The library asks for a task queue when it starts listening and shuts it down when it stops:
// the front starts and stops with it. Its tasks only adopt accepted sockets, which is quick
// enough for the accepting thread itself.
class FrontedServer::Queue final : public httplib::TaskQueue {
public:
    explicit Queue(FrontedServer& server) : server_(server) { server_.start(); }
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { server_.shutdown(); }

private:
    FrontedServer& server_;
};

FrontedServer::FrontedServer(ConnectionLimits limits, EarlyAnswer earlyAnswer)
    : limits_(limits), earlyAnswer_(std::move(earlyAnswer)) {
    new_task_queue = [this] { return new Queue(*this); };
    // The library announces these in its Keep-Alive header; the front keeps to them.
    set_keep_alive_max_count(size_t(limits_.requestsPerConnection));
    set_keep_alive_timeout(limits_.keepAliveSeconds);
    set_payload_max_length(limits_.framing.maxBodyBytes);
}

FrontedServer::~FrontedServer() {
    if (watcher_.joinable()) shutdown();
}

bool FrontedServer::process_and_close_socket(socket_t sock) {
    adopt(platform::Socket(sock));
    return true;
}

void FrontedServer::start() {
    const int workers = limits_.workers > 0 ? limits_.workers
                                            : std::max(16, 4 * int(std::thread::hardware_concurrency()));
    platform::widenListenQueue(platform::Socket(svr_sock_.load()));
    {
        std::lock_guard<std::mutex> lock(inboxMutex_);
        stopping_ = false;
    }
    waker_ = std::make_unique<platform::Waker>();
    workers_ = std::make_unique<httplib::ThreadPool>(size_t(workers));
    watcher_ = std::thread([this] { watch(); });
}

void FrontedServer::shutdown() {
    {
        std::lock_guard<std::mutex> lock(inboxMutex_);
        stopping_ = true;
    }
    waker_->wake();
    watcher_.join();
    workers_->shutdown();  // requests under way are answered first
    std::lock_guard<std::mutex> lock(inboxMutex_);
    for (const auto socket : accepted_) platform::closeSocket(socket);
    accepted_.clear();
    returned_.clear();
    for (const auto& entry : connections_) platform::closeSocket(entry.first);
    connections_.clear();
    perAddress_.clear();
}

void FrontedServer::adopt(platform::Socket socket) {
    {
        std::lock_guard<std::mutex> lock(inboxMutex_);
        if (!stopping_) {
            accepted_.push_back(socket);
            socket = platform::Socket(-1);
        }
    }
    if (socket != platform::Socket(-1)) platform::closeSocket(socket);
    else waker_->wake();
}

void FrontedServer::admit(std::unique_ptr<Connection> c) {
    platform::prepareConnection(c->socket);
    c->peer = platform::peerOf(c->socket);
    const auto now = Clock::now();
    if (perAddress_[c->peer.address] >= limits_.perAddress) {
        // One address may not hold more: its connection that has waited longest for a request
        // makes room, so that a new client from a shared address (every desk on this machine
        // is 127.0.0.1) is still heard. Connections that never completed a request go first:
        // a client whose kept-alive connection has been answered before is not dropped for
        // someone else's idle sockets.
        Connection* oldest = nullptr;
        const auto before = [](const Connection& a, const Connection& b) {
            if ((a.served == 0) != (b.served == 0)) return a.served == 0;
            return a.waitingSince < b.waitingSince;
        };
        for (const auto& entry : connections_) {
            Connection& other = *entry.second;
            if (other.state == Connection::State::Reading && other.peer.address == c->peer.address &&
                (!oldest || before(other, *oldest)))
                oldest = &other;
        }
        if (!oldest) {
            platform::closeSocket(c->socket);
            return;
        }
        close(*oldest);
    }
    if (connections_.size() >= limits_.total) {
        platform::closeSocket(c->socket);
        return;
    }
    ++perAddress_[c->peer.address];
    c->waitingSince = now;
    c->deadline = now + std::chrono::seconds(limits_.idleSeconds);
    const platform::Socket socket = c->socket;
    connections_.emplace(socket, std::move(c));
}

void FrontedServer::close(Connection& c) {
    platform::closeSocket(c.socket);
    const auto it = perAddress_.find(c.peer.address);
    if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
    connections_.erase(c.socket);  // destroys c
}

void FrontedServer::watch() {
    std::vector<platform::PollItem> items;
    std::vector<Connection*> watched;
    for (;;) {
        std::vector<platform::Socket> accepted;
        std::vector<Connection*> returned;
        {
            std::lock_guard<std::mutex> lock(inboxMutex_);
            if (stopping_) return;
            accepted.swap(accepted_);
            returned.swap(returned_);
        }
        for (const auto socket : accepted) admit(std::make_unique<Connection>(socket, limits_.framing));
        for (Connection* c : returned) {
            if (c->peerDone) c->closeAfterWrite = true;
            if (c->sent < c->out.size()) {
                c->state = Connection::State::Writing;
                c->deadline = Clock::now() + std::chrono::seconds(limits_.writeSeconds);
            } else {
                finishAnswer(*c);
            }
        }

        const auto now = Clock::now();
        auto next = now + std::chrono::hours(1);
        items.assign(1, platform::PollItem{waker_->socket(), true});
        watched.clear();
        std::vector<Connection*> expired;
        for (const auto& entry : connections_) {
            Connection& c = *entry.second;
            if (c.state == Connection::State::Working) continue;
            if (c.deadline <= now) {
                expired.push_back(&c);
                continue;
            }
            next = std::min(next, c.deadline);
            platform::PollItem item{c.socket};
            item.wantRead = c.state != Connection::State::Writing;
            item.wantWrite = c.state == Connection::State::Writing;
            items.push_back(item);
            watched.push_back(&c);
        }
        for (Connection* c : expired) close(*c);  // idle past its time, too slow to send or to read

        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        platform::pollSockets(items, int(std::min<long long>(wait, 60 * 60 * 1000)));
        if (items[0].readable) waker_->drain();
        for (size_t i = 1; i < items.size(); ++i) {
            Connection& c = *watched[i - 1];
            if (items[i].failed) close(c);
            else if (items[i].writable && c.state == Connection::State::Writing) writeTo(c);
            else if (items[i].readable && c.state != Connection::State::Writing) readFrom(c);
        }
    }
}

void FrontedServer::readFrom(Connection& c) {
    if (c.state == Connection::State::Closing) {
        // The answer is out; what the peer still sends is read and dropped until it closes,
        // so that its unread bytes cannot reset the connection before it reads our answer.
        char scratch[kReadChunk];
        for (;;) {
            const auto r = platform::receive(c.socket, scratch, sizeof scratch);
            if (r.status == platform::Io::WouldBlock) return;
            c.discarded += r.bytes;
            if (r.status == platform::Io::Closed || c.discarded > kLingerBytes) return close(c);
        }
    }
    size_t got = 0;
    while (got < kReadPerWake) {
        const size_t old = c.in.size();
        c.in.resize(old + kReadChunk);
        const auto r = platform::receive(c.socket, c.in.data() + old, kReadChunk);
        c.in.resize(old + r.bytes);
        if (r.status == platform::Io::WouldBlock) break;
        if (r.status == platform::Io::Closed) {
            c.peerDone = true;
            break;
        }
        got += r.bytes;
    }
    if (!c.in.empty()) frame(c);
    if (c.peerDone && c.state == Connection::State::Reading) close(c);  // half a request: nobody to answer
}

void FrontedServer::frame(Connection& c) {
    const auto now = Clock::now();
    const bool wasStarted = c.framer.started();
    const bool hadHead = c.framer.headComplete();
    framing::Framed f = c.framer.advance(c.in);
    if (!wasStarted && c.framer.started()) c.deadline = now + std::chrono::seconds(limits_.headSeconds);
    if (!hadHead && c.framer.headComplete()) c.deadline = now + std::chrono::seconds(limits_.bodySeconds);
    switch (f.outcome) {
        case framing::Outcome::NeedMore:
            if (f.wantsContinue && !c.continueSent) {
                c.continueSent = true;
                // Tiny, on a connection that has sent its head and waits: it goes out at once.
                platform::send(c.socket, kContinue.data(), kContinue.size());
            }
            return;
        case framing::Outcome::Refused:
            c.out = earlyAnswer_(f.refusal, std::string_view(c.in).substr(0, limits_.framing.maxHeadBytes));
            c.in.clear();
            c.closeAfterWrite = true;
            c.state = Connection::State::Writing;
            c.deadline = now + std::chrono::seconds(limits_.writeSeconds);
            return writeTo(c);
        case framing::Outcome::Complete:
            c.in.erase(0, f.consumed);
            c.framer.reset();
            c.continueSent = false;
            c.state = Connection::State::Working;
            workers_->enqueue([this, connection = &c, request = std::move(f.request)]() mutable {
                serve(*connection, std::move(request));
            });
            return;
    }
}

void FrontedServer::writeTo(Connection& c) {
    while (c.sent < c.out.size()) {
        const auto r = platform::send(c.socket, c.out.data() + c.sent, c.out.size() - c.sent);
        if (r.status == platform::Io::WouldBlock) return;
        if (r.status == platform::Io::Closed) return close(c);
        c.sent += r.bytes;
    }
    finishAnswer(c);
}

void FrontedServer::finishAnswer(Connection& c) {
    const auto now = Clock::now();
    c.out.clear();
    c.sent = 0;
    if (c.closeAfterWrite) {
        platform::stopSending(c.socket);
        c.state = Connection::State::Closing;
        c.deadline = now + kLinger;
        return;
    }
    c.state = Connection::State::Reading;
    c.waitingSince = now;
    c.deadline = now + std::chrono::seconds(limits_.keepAliveSeconds);
    if (!c.in.empty()) frame(c);  // the next request came before this answer was out
}

void FrontedServer::serve(Connection& c, std::string request) {
    RequestStream stream(c, std::move(request));
    bool last = c.served + 1 >= limits_.requestsPerConnection;
    {
        std::lock_guard<std::mutex> lock(inboxMutex_);
        last = last || stopping_;
    }
    bool closedByPeer = false;
    bool ok = false;
    try {
        ok = process_request(stream, last, closedByPeer, nullptr);
    } catch (...) {
        ok = false;
    }
    ++c.served;
    c.closeAfterWrite = !ok || last || closedByPeer;
    while (c.sent < c.out.size()) {  // most answers leave at once, without a trip through the front
        const auto r = platform::send(c.socket, c.out.data() + c.sent, c.out.size() - c.sent);
        if (r.status != platform::Io::Done) {
            if (r.status == platform::Io::Closed) c.peerDone = true;
            break;
        }
        c.sent += r.bytes;
    }
    if (c.peerDone) c.out.clear(), c.sent = 0;
    handBack(c);
}

void FrontedServer::handBack(Connection& c) {
    {
        std::lock_guard<std::mutex> lock(inboxMutex_);
        returned_.push_back(&c);
    }
    waker_->wake();
}

}  // namespace kelvora
