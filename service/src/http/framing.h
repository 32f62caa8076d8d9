#pragma once
// Finding where one request ends in the bytes a connection has received, before any worker
// reads it. The head must be complete within its size, and the body is read to the end
// whatever its transfer encoding: a declared length, chunks, or none at all (an empty body).
// A complete request is handed on in one form only: its head without the framing headers,
// then `Content-Length` with the body's decoded size, then the body. So the HTTP layer
// never reads from the socket itself, never waits for a body that will not come, and never
// sees more than the body limit.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "domain/errors.h"

namespace kelvora::framing {

struct Limits {
    size_t maxHeadBytes = 16 * 1024;
    size_t maxBodyBytes = 256 * 1024;
};

enum class Outcome {
    NeedMore,  // nothing wrong so far; the request is not complete yet
    Complete,  // `request` and `consumed` are set
    Refused,   // `refusal` says why; the connection is answered and closed
};

struct Framed {
    Outcome outcome = Outcome::NeedMore;
    std::string request;   // Complete: the request as the HTTP layer reads it
    size_t consumed = 0;   // Complete: how many of the received bytes it took
    Refusal refusal = Refusal::InvalidRequest;
    // NeedMore after a complete head that asked for "100-continue" and whose body is
    // acceptable: the client waits for that interim answer before sending the body.
    bool wantsContinue = false;
};

// Reads one request at a time from the start of a connection's received bytes. Call
// advance() with everything received since the request began, as often as more arrives;
// the work already done is not repeated. reset() before the next request.
class RequestFramer {
public:
    explicit RequestFramer(Limits limits = {}) : limits_(limits) {}

    Framed advance(std::string_view received);
    void reset();
    // True once some byte of a request has arrived: the connection is no longer idle.
    bool started() const { return started_; }
    bool headComplete() const { return headEnd != 0; }

private:
    Framed refuse(Refusal refusal);
    std::optional<Refusal> readHead(std::string_view head);
    Framed advanceChunks(std::string_view received);
    Framed complete(size_t bodyEnd, std::string body);

    Limits limits_;
    bool started_ = false;
    size_t headScanned = 0;  // bytes already searched for the head's end
    size_t headEnd = 0;      // set once the head is complete: the offset of the body
    std::string normalHead;  // the head as handed on, without its blank line
    bool chunked = false;
    size_t contentLength = 0;
    bool wantsContinue = false;
    // Chunked bodies: where the next chunk line starts and how much has been decoded.
    size_t chunkPos = 0;
    size_t decoded = 0;
    bool inTrailer = false;
};

// The value of the first header of that name in a request's head, as sent; empty when absent.
std::string_view headerValue(std::string_view head, std::string_view name);

}  // namespace kelvora::framing
