#include "http/connection_table.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace kelvora {

struct ConnectionTable::Entry {
    enum class Stage { Waiting, Reading, Working, Writing };

    Socket socket;
    std::string address;
    Stage stage = Stage::Waiting;
    int served = 0;
    bool shut = false;
    Clock::time_point waitingSince;  // when it last began to wait for a request
    Clock::time_point deadline;
};

ConnectionTable::ConnectionTable(const ConnectionLimits& limits)
    : limits_(limits), nextWake_(Clock::time_point::max()), watcher_([this] { watch(); }) {}

ConnectionTable::~ConnectionTable() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    watcher_.join();
    for (Entry* entry : entries_) delete entry;
}

void ConnectionTable::setDeadline(Entry& entry, Clock::time_point deadline) {
    entry.deadline = deadline;
    if (deadline < nextWake_) {
        nextWake_ = deadline;
        wake_.notify_one();
    }
}

void ConnectionTable::shutDown(Entry& entry) {
    if (entry.shut) return;
    entry.shut = true;
#ifdef _WIN32
    ::shutdown(SOCKET(entry.socket), SD_BOTH);
#else
    ::shutdown(int(entry.socket), SHUT_RDWR);
#endif
    const auto it = perAddress_.find(entry.address);
    if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
    --open_;
}

// The connection that makes room for a newcomer from `address`: one waiting for a request, of
// the address that holds the most (the newcomer's own when it is at its limit); among those,
// one that never had a request answered, then the one that has waited longest. A client whose
// kept connection has been answered before is not dropped for someone else's idle sockets.
ConnectionTable::Entry* ConnectionTable::makeRoomFor(const std::string& address) {
    const bool addressFull = perAddress_[address] >= limits_.perAddress;
    Entry* best = nullptr;
    size_t bestHolds = 0;
    for (Entry* entry : entries_) {
        if (entry->shut || entry->stage != Entry::Stage::Waiting) continue;
        if (addressFull && entry->address != address) continue;
        const size_t holds = perAddress_[entry->address];
        const bool better = !best || holds > bestHolds ||
                            (holds == bestHolds && ((entry->served == 0) != (best->served == 0)
                                                        ? entry->served == 0
                                                        : entry->waitingSince < best->waitingSince));
        if (better) best = entry, bestHolds = holds;
    }
    // Never close a connection of an address that holds fewer than the newcomer's.
    if (best && !addressFull && bestHolds < perAddress_[address]) return nullptr;
    return best;
}

ConnectionTable::Entry* ConnectionTable::opened(Socket socket, std::string address) {
    auto* entry = new Entry{socket, std::move(address)};
    const auto now = Clock::now();
    entry->waitingSince = now;
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.insert(entry);
    if (perAddress_[entry->address] >= limits_.perAddress || open_ >= limits_.total) {
        Entry* room = makeRoomFor(entry->address);
        if (!room) {
            ++open_, ++perAddress_[entry->address];  // counted once, as shutDown uncounts it
            shutDown(*entry);
            return entry;
        }
        shutDown(*room);
    }
    ++open_;
    ++perAddress_[entry->address];
    setDeadline(*entry, now + std::chrono::seconds(limits_.idleSeconds));
    return entry;
}

void ConnectionTable::closed(Entry* entry) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!entry->shut) {
            const auto it = perAddress_.find(entry->address);
            if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
            --open_;
        }
        entries_.erase(entry);
    }
    delete entry;
}

void ConnectionTable::requestLineRead(Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entry->stage = Entry::Stage::Reading;
    setDeadline(*entry, Clock::now() + std::chrono::seconds(limits_.headSeconds));
}

void ConnectionTable::headRead(Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entry->stage = Entry::Stage::Reading;
    setDeadline(*entry, Clock::now() + std::chrono::seconds(limits_.bodySeconds));
}

void ConnectionTable::working(Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entry->stage = Entry::Stage::Working;
    entry->deadline = Clock::time_point::max();
}

void ConnectionTable::answering(Entry* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entry->stage = Entry::Stage::Writing;
    setDeadline(*entry, Clock::now() + std::chrono::seconds(limits_.writeSeconds));
}

void ConnectionTable::answered(Entry* entry) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    entry->stage = Entry::Stage::Waiting;
    ++entry->served;
    entry->waitingSince = now;
    setDeadline(*entry, now + std::chrono::seconds(limits_.keepAliveSeconds));
}

int ConnectionTable::served(const Entry* entry) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entry->served;
}

void ConnectionTable::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (nextWake_ == Clock::time_point::max()) wake_.wait(lock);
        else wake_.wait_until(lock, nextWake_);
        const auto now = Clock::now();
        nextWake_ = Clock::time_point::max();
        for (Entry* entry : entries_) {
            if (entry->shut || entry->stage == Entry::Stage::Working) continue;
            if (entry->deadline <= now) shutDown(*entry);
            else nextWake_ = std::min(nextWake_, entry->deadline);
        }
    }
}

}  // namespace kelvora
