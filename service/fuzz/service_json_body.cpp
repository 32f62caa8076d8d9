// A request body, as any bytes, read the way every handler reads it: the depth check, the
// parser, then the body reader's texts, numbers and ids. Nothing may crash; a body that
// passes the depth check nests no deeper than allowed; every text the reader hands out is
// clean and within its length in characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "domain/rules.h"
#include "http/input.h"

namespace {

using kelvora::Json;

int depthOf(const Json& root) {
    // Iterative, so that the check itself cannot overflow the stack on what it checks.
    int deepest = 0;
    std::vector<std::pair<const Json*, int>> stack{{&root, 1}};
    while (!stack.empty()) {
        const auto [value, depth] = stack.back();
        stack.pop_back();
        if (!value->is_structured()) continue;
        deepest = std::max(deepest, depth);
        for (const Json& child : *value) stack.push_back({&child, depth + 1});
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (!kelvora::jsonDepthWithin(body, kelvora::kJsonMaxDepth)) return 0;
    const Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded()) return 0;
    if (depthOf(json) > kelvora::kJsonMaxDepth) std::abort();
    if (!json.is_object()) return 0;

    kelvora::BodyReader r(json);
    for (const char* key : {"name", "patientName", "phone", "email"}) {
        const std::string text = r.text(key, 120, false);
        if (!kelvora::rules::isCleanText(text, false) || kelvora::rules::characterCount(kelvora::rules::trim(text)) > 120)
            std::abort();
        const std::string trimmed = kelvora::rules::trim(text);
        if (kelvora::rules::trim(trimmed) != trimmed) std::abort();
    }
    for (const char* key : {"patientNotes", "statusNote", "text"}) {
        const std::string text = r.lines(key, 2000, false);
        if (!kelvora::rules::isCleanText(text, true)) std::abort();
    }
    r.secret("password", 1024);
    r.number("experience", 0, 80, false);
    r.id("clinicId");
    return 0;
}
