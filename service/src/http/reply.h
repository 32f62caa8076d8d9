#pragma once
// What a handler answers: JSON data, a refusal, or a file.
#include <cstdint>
#include <string>
#include <utility>

#include "domain/types.h"

namespace kelvora {

struct Reply {
    Reply() = default;
    Reply(int status, Json json) : status(status), json(std::move(json)) {}

    int status = 200;
    Json json;
    // A file answer instead of JSON.
    std::string fileBytes;
    std::string fileType;
    std::string fileName;
    int64_t retryAfterSeconds = 0;  // sent as Retry-After when set
    // An answer the client's own HTTP cache may keep and must revalidate: sent with this entity tag,
    // Cache-Control: private, no-cache and Vary: Authorization (instead of no-store). Status 304
    // answers a matching If-None-Match and has no body.
    std::string etag;
};

// The one table of which HTTP status answers which refusal.
int httpStatus(Refusal refusal);
Reply refusalReply(Refusal refusal);  // the one place a refusal becomes {"error": ...}
Reply dataReply(Json data, int status = 200);

// A store's answer in the client's shape, or its refusal.
template <class T, class F>
Reply answer(Result<T> result, F view, int status = 200) {
    if (!result.ok()) return refusalReply(result.refusal());
    return dataReply(view(result.value()), status);
}

}  // namespace kelvora
