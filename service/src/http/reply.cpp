#include "http/reply.h"

namespace kelvora {

Reply refusalReply(const Refusal& refusal) { return {refusal.status, {{"error", refusal.error}}}; }

Reply dataReply(Json data, int status) {
    Json body(Json::value_t::object);
    body.get_ref<Json::object_t&>().emplace("data", std::move(data));  // moved: answers can be large
    return {status, std::move(body)};
}

}  // namespace kelvora
