#include "base/buffer_pool.h"

#include <algorithm>

namespace kelvora {

std::string BufferPool::take(std::size_t size) {
    std::string buffer;
    {
        const std::lock_guard lock(mutex_);
        // The smallest kept buffer that holds size bytes.
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->capacity() >= size && (best == kept_.end() || it->capacity() < best->capacity())) best = it;
        if (best != kept_.end()) {
            buffer = std::move(*best);
            kept_.erase(best);
        }
    }
    buffer.resize(size);
    return buffer;
}

void BufferPool::giveBack(std::string buffer) {
    const std::lock_guard lock(mutex_);
    if (kept_.size() < keep_) {
        kept_.push_back(std::move(buffer));
        return;
    }
    // Full: the new buffer replaces the smallest kept one if it is larger.
    const auto smallest = std::min_element(kept_.begin(), kept_.end(),
                                           [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
    if (smallest->capacity() < buffer.capacity()) *smallest = std::move(buffer);
}

BufferPool& answerBuffers() {
    // A page loads its document, stylesheet, bundle and bridge module at about the same time.
    static BufferPool pool(4);
    return pool;
}

}  // namespace kelvora
