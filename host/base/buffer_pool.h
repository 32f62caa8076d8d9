#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace kelvora {

// Byte buffers kept for reuse. A large buffer fresh from the allocator costs a
// page fault for every 4 KiB written into it (for the main bundle that is most
// of serving it); a buffer given back keeps its pages, so the next answer is
// written into memory that is already there. Safe to use from any thread.
class BufferPool {
public:
    explicit BufferPool(std::size_t keep) : keep_(keep) {}

    // A buffer of exactly size bytes, reused when one large enough is kept.
    std::string take(std::size_t size);
    // Keeps the buffer for a later take, unless enough larger ones are kept already.
    void giveBack(std::string buffer);

private:
    std::mutex mutex_;
    std::vector<std::string> kept_;
    std::size_t keep_;
};

// The pool the embedded files are decompressed into; the web view's hand-over
// gives each answer's buffer back once WebKit lets go of it.
BufferPool& answerBuffers();

}  // namespace kelvora
