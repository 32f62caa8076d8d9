#pragma once
// A fixed number of connections to one database shared by the service's request threads: opened
// as they are first needed (one at once, so that a database that cannot be opened stops the
// start), lent one at a time and given back when the lease ends.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvora::db {

template <class Connection>
class Pool {
public:
    using Open = std::function<std::unique_ptr<Connection>()>;
    using Ready = std::function<void(Connection&)>;

    // `ready` readies a connection given back earlier before it is lent again (may be empty).
    Pool(Open open, int size, Ready ready = {}) : open_(std::move(open)), ready_(std::move(ready)), size_(size) {
        idle_.push_back(open_());
        opened_ = 1;
    }

    class Lease {
    public:
        Lease(Pool& pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
        Lease(Lease&&) = default;
        ~Lease() {
            if (c_) pool_.giveBack(std::move(c_));
        }
        Connection& operator*() { return *c_; }
        Connection* operator->() { return c_.get(); }

    private:
        Pool& pool_;
        std::unique_ptr<Connection> c_;
    };

    Lease acquire() {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [&] { return !idle_.empty() || opened_ < size_; });
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            lock.unlock();
            if (ready_) ready_(*c);
            return Lease(*this, std::move(c));
        }
        ++opened_;
        lock.unlock();
        try {
            return Lease(*this, open_());
        } catch (...) {
            std::lock_guard<std::mutex> again(mutex_);
            --opened_;
            freed_.notify_one();
            throw;
        }
    }

private:
    void giveBack(std::unique_ptr<Connection> c) {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(std::move(c));
        freed_.notify_one();
    }

    Open open_;
    Ready ready_;
    int size_;
    int opened_ = 0;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::mutex mutex_;
    std::condition_variable freed_;
};

}  // namespace kelvora::db
