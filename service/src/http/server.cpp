#include "http/server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "domain/accounts.h"
#include "domain/clock.h"
#include "domain/errors.h"
#include "http/compression.h"
#include "http/framing.h"
#include "http/handlers.h"
#include "http/input.h"
#include "http/static_files.h"
#include "platform/platform.h"

namespace kelvora {
namespace {

enum class Access { Public, Staff, Doctor };

using HandlerMethod = Reply (Handlers::*)(Ctx&);
using RoleRefusal = Refusal (*)(const Json& body);

struct Route {
    const char* method;
    const char* pattern;
    Access access;
    RoleRefusal wrongRole;  // what a caller of another role is told
    HandlerMethod handler;
};

Refusal portalOnly(const Json&) { return Refusal::PortalStaffOnly; }
Refusal walkInOnly(const Json&) { return Refusal::WalkInStaffOnly; }
Refusal secretariesOnly(const Json&) { return Refusal::SecretariesDoctorOnly; }

// The whole API at a glance.
const Route kRoutes[] = {
    {"GET", "/api/auth/google/config", Access::Public, nullptr, &Handlers::googleConfig},
    {"POST", "/api/auth/google", Access::Public, nullptr, &Handlers::googleSignIn},
    {"POST", "/api/auth/portal-login-ticket", Access::Public, nullptr, &Handlers::loginTicket},
    {"POST", "/api/auth/portal-login-ticket/exchange", Access::Public, nullptr, &Handlers::exchangeTicket},
    {"GET", "/api/specialties", Access::Public, nullptr, &Handlers::specialties},
    {"GET", "/api/doctors", Access::Public, nullptr, &Handlers::doctors},
    {"POST", "/api/auth/register/doctor", Access::Public, nullptr, &Handlers::registerDoctor},
    {"POST", "/api/auth/register/secretary", Access::Public, nullptr, &Handlers::registerSecretary},
    {"GET", "/api/portal/workspace", Access::Staff, portalOnly, &Handlers::workspace},
    {"PATCH", "/api/appointments/([^/]+)/status", Access::Staff, portalOnly, &Handlers::appointmentStatus},
    {"POST", "/api/appointments/walk-in", Access::Staff, walkInOnly, &Handlers::walkIn},
    {"GET", "/api/portal/export", Access::Staff, portalOnly, &Handlers::exportAppointments},
    {"GET", "/api/portal/patient-suggestions", Access::Staff, portalOnly, &Handlers::patientSuggestions},
    {"PATCH", "/api/profile/doctor", Access::Doctor, profileRoleRefusal, &Handlers::updateProfile},
    {"GET", "/api/secretaries", Access::Doctor, secretariesOnly, &Handlers::approvedSecretaries},
    {"GET", "/api/secretaries/pending", Access::Doctor, secretariesOnly, &Handlers::pendingSecretaries},
    {"POST", "/api/secretaries/([^/]+)/approve", Access::Doctor, secretariesOnly, &Handlers::approveSecretary},
    {"DELETE", "/api/secretaries/([^/]+)", Access::Doctor, secretariesOnly, &Handlers::removeSecretary},
    {"GET", "/api/chats", Access::Staff, portalOnly, &Handlers::chats},
    {"POST", "/api/chats", Access::Staff, portalOnly, &Handlers::openChat},
    {"POST", "/api/chats/support", Access::Staff, portalOnly, &Handlers::openSupportChat},
    {"GET", "/api/chats/([^/]+)/messages", Access::Staff, portalOnly, &Handlers::chatMessages},
    {"POST", "/api/chats/([^/]+)/messages", Access::Staff, portalOnly, &Handlers::sendMessage},
};

std::string bearerToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return {};
    return header.substr(prefix.size());
}

// Names one more request header the answer depends on, in the one Vary header it has.
void addVary(httplib::Response& res, const std::string& header) {
    std::string joined;
    const auto [first, last] = res.headers.equal_range("Vary");
    for (auto it = first; it != last; ++it) {
        if (it->second.find(header) != std::string::npos) return;
        joined += (joined.empty() ? "" : ", ") + it->second;
    }
    res.headers.erase("Vary");
    res.set_header("Vary", joined.empty() ? header : joined + ", " + header);
}

void writeReply(Reply reply, httplib::Response& res) {
    res.status = reply.status;
    if (reply.etag.empty()) {
        res.set_header("Cache-Control", "no-store");
    } else {
        res.set_header("Cache-Control", "private, no-cache");
        res.set_header("ETag", reply.etag);
        // One desk's stored answer is never another session's.
        addVary(res, "Authorization");
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    if (reply.status == 304) return;
    if (reply.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(reply.retryAfterSeconds));
    if (!reply.fileType.empty()) {
        res.set_header("Content-Disposition", "attachment; filename=\"" + reply.fileName + "\"");
        res.set_content(reply.fileBytes, reply.fileType.c_str());
        return;
    }
    res.body = takeBody(std::move(reply));  // moved, not copied: answers can be large
    res.set_header("Content-Type", "application/json; charset=utf-8");
}

// Large text answers travel compressed to clients that accept it; small ones stay plain, for
// everybody. Runs once the library has finished the answer: a body it has encoded itself (the
// portal's text files, where its build compresses) is left as it is.
void compressAnswer(const httplib::Request& req, httplib::Response& res) {
    if (res.has_header("Content-Encoding")) {
        addVary(res, "Accept-Encoding");
        return;
    }
    if (res.body.size() < compression::kCompressFrom || !compression::compressible(res.get_header_value("Content-Type")))
        return;
    addVary(res, "Accept-Encoding");
    const auto encoding = compression::preferred(req.get_header_value("Accept-Encoding"));
    auto packed = compression::compress(encoding, res.body);
    if (!packed) return;
    res.body = std::move(*packed);
    res.set_header("Content-Encoding", std::string(compression::name(encoding)));
    res.headers.erase("Content-Length");
    res.set_header("Content-Length", std::to_string(res.body.size()));
}

bool isApiPath(const std::string& path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The host part of a Host header or of an origin's authority: without port, IPv6 brackets kept.
std::string hostName(std::string_view authority) {
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        return lowerAscii(authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1));
    }
    return lowerAscii(authority.substr(0, authority.find(':')));
}

// An address written as digits (IPv4) or in brackets (IPv6) cannot be re-pointed by DNS.
bool isAddressLiteral(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') return host.back() == ']';
    return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::string originHost(std::string_view origin) {
    const size_t scheme = origin.find("://");
    if (scheme == std::string_view::npos) return {};
    return hostName(origin.substr(scheme + 3));
}

// application/json, with or without parameters such as a charset.
bool isJsonType(std::string_view type) {
    const std::string media = lowerAscii(type.substr(0, type.find(';')));
    const size_t b = media.find_first_not_of(" \t"), e = media.find_last_not_of(" \t");
    return b != std::string::npos && media.substr(b, e - b + 1) == "application/json";
}

}  // namespace

// The statuses a request refused while it arrives can get.
static const char* reasonPhrase(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 431: return "Request Header Fields Too Large";
        default: return "Error";
    }
}

static ConnectionLimits connectionLimits(const ServiceConfig& config) {
    ConnectionLimits limits = config.connections;
    limits.framing.maxBodyBytes = config.maxBodyBytes;
    return limits;
}

Service::Service(ServiceConfig config, Store& store)
    : config_(std::move(config)),
      store_(store),
      limiter_(config_.rateWindowSeconds),
      handlers_(std::make_unique<Handlers>(config_, store_, limiter_)),
      server_(connectionLimits(config_), [this](Refusal refusal, std::string_view head) { return earlyAnswer(refusal, head); }) {
    std::error_code ec;
    const auto uiDir = platform::pathFromUtf8(config_.uiDir);
    if (!config_.uiDir.empty() && std::filesystem::is_directory(uiDir, ec)) uiRoot_ = std::filesystem::canonical(uiDir, ec);
    installRoutes();
}

Service::~Service() { stop(); }

bool Service::originAllowed(const std::string& origin, const std::string& host) const {
    if (origin.empty()) return false;
    if (origin == config_.hostOrigin) return true;
    // Browser mode: the Portal client served by this service, at the address the browser used
    // (the Host header has passed hostAllowed first).
    if (!host.empty() && origin == "http://" + host) return true;
    return std::find(config_.allowedOrigins.begin(), config_.allowedOrigins.end(), origin) != config_.allowedOrigins.end();
}

bool Service::hostAllowed(const std::string& hostHeader) const {
    // Clients without a browser may leave it out; a browser always sends it.
    if (hostHeader.empty()) return true;
    const std::string host = hostName(hostHeader);
    // A page on a DNS name re-pointed at this machine sends its own name here: only names
    // this service is known by are answered. Addresses written as such cannot be re-pointed.
    if (isAddressLiteral(host) || host == "localhost" || host == lowerAscii(config_.host)) return true;
    if (host == originHost(config_.hostOrigin)) return true;
    return std::any_of(config_.allowedOrigins.begin(), config_.allowedOrigins.end(),
                       [&](const std::string& origin) { return originHost(origin) == host; });
}

void Service::installRoutes() {
    // A second service must fail on a port that is in use rather than share its requests.
    server_.set_socket_options([](socket_t sock) { platform::prepareListeningSocket(std::intptr_t(sock)); });

    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!isApiPath(req.path)) return httplib::Server::HandlerResponse::Unhandled;
        const auto refuse = [&](Refusal refusal) {
            writeReply(refusalReply(refusal), res);
            return httplib::Server::HandlerResponse::Handled;
        };
        const std::string host = req.get_header_value("Host");
        if (!hostAllowed(host)) return refuse(Refusal::HostNotAllowed);
        const std::string origin = req.get_header_value("Origin");
        const bool allowed = originAllowed(origin, host);
        res.set_header("Vary", "Origin");
        if (allowed) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Access-Control-Expose-Headers", "Content-Disposition");
        }
        // A page of another origin can send a "simple" request without asking first; it is
        // refused before it does anything, not only kept from reading the answer.
        if (!origin.empty() && !allowed) return refuse(Refusal::OriginNotAllowed);
        if (req.method != "OPTIONS") {
            // The body is not read yet; the connection front has set its length.
            const bool hasBody = req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0";
            if (hasBody && !isJsonType(req.get_header_value("Content-Type")))
                return refuse(Refusal::UnsupportedMediaType);
            return httplib::Server::HandlerResponse::Unhandled;
        }
        res.status = 204;
        res.set_header("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, Accept");
        res.set_header("Access-Control-Max-Age", "600");
        if (req.get_header_value("Access-Control-Request-Private-Network") == "true")
            res.set_header("Access-Control-Allow-Private-Network", "true");
        return httplib::Server::HandlerResponse::Handled;
    });

    for (const Route& route : kRoutes) {
        auto handler = [this, route](const httplib::Request& req, httplib::Response& res) {
            Ctx ctx{req, nullptr, Json::object(), req.remote_addr};
            std::optional<Caller> caller;
            const auto dispatch = [&]() -> Reply {
                if (route.access != Access::Public) {
                    const std::string token = bearerToken(req);
                    if (token.empty()) return refusalReply(Refusal::AuthenticationRequired);
                    if (token.size() > 200) return refusalReply(Refusal::InvalidToken);
                    const std::string session = crypto::digest(token);
                    caller = store_.callerForSession(session, clock::nowSeconds());
                    if (!caller) return refusalReply(Refusal::InvalidToken);
                    // The desk that orders its own changes (domain/replay.h): one session. Kept as a
                    // digest of the stored digest, so that it never finds the session itself.
                    caller->desk = crypto::digest(session);
                    if (caller->user.disabled) return refusalReply(Refusal::AccountDisabled);
                    ctx.caller = &*caller;
                }
                if (!req.body.empty()) {
                    // Nesting is bounded before parsing: every later walk over the value recurses.
                    if (!jsonDepthWithin(req.body, kJsonMaxDepth)) return refusalReply(Refusal::InvalidRequest);
                    ctx.body = Json::parse(req.body, nullptr, false);
                    if (ctx.body.is_discarded() || !ctx.body.is_object()) return refusalReply(Refusal::InvalidRequest);
                }
                if (route.access != Access::Public) {
                    const Role role = caller->user.role;
                    if (!mayUsePortal(role) || (route.access == Access::Doctor && role != Role::Doctor))
                        return refusalReply(route.wrongRole(ctx.body));
                    if (caller->doctorId == 0) return refusalReply(Refusal::NoLinkedDoctor);
                }
                return ((*handlers_).*(route.handler))(ctx);
            };
            try {
                writeReply(dispatch(), res);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "kelvora-service: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
                writeReply(refusalReply(Refusal::InternalError), res);
            }
        };
        const std::string method = route.method;
        if (method == "GET") server_.Get(route.pattern, handler);
        else if (method == "POST") server_.Post(route.pattern, handler);
        else if (method == "PATCH") server_.Patch(route.pattern, handler);
        else if (method == "DELETE") server_.Delete(route.pattern, handler);
    }

    // Everything else: JSON 404 under /api, the Portal client's files elsewhere.
    const auto fallback = [this](const httplib::Request& req, httplib::Response& res) {
        if (!isApiPath(req.path) && (req.method == "GET" || req.method == "HEAD") && !uiRoot_.empty() &&
            serveUiFile(uiRoot_, req, res))
            return;
        writeReply(refusalReply(Refusal::NotFound), res);
    };
    server_.Get(".*", fallback);
    server_.Post(".*", fallback);
    server_.Patch(".*", fallback);
    server_.Put(".*", fallback);
    server_.Delete(".*", fallback);

    server_.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        Refusal refusal = Refusal::RequestFailed;
        if (res.status == 413) refusal = Refusal::PayloadTooLarge;
        else if (res.status == 404) refusal = Refusal::NotFound;
        else if (res.status == 400) refusal = Refusal::InvalidRequest;
        Reply reply = refusalReply(refusal);
        reply.status = res.status;  // the library's own answer (for example 414) keeps its status
        writeReply(std::move(reply), res);
        return httplib::Server::HandlerResponse::Handled;
    }));

    server_.set_post_routing_handler(compressAnswer);

    if (config_.logRequests) {
        // Only method, path and status: no query, header or body, so no secret reaches the log.
        server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s %s %d\n", clock::nowIso().c_str(), req.method.c_str(), req.path.c_str(), res.status);
        });
    }
}

std::string Service::earlyAnswer(Refusal refusal, std::string_view head) const {
    const Reply reply = refusalReply(refusal);
    const std::string body = reply.json.dump();
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) +
                      "\r\nContent-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\n"
                      "X-Content-Type-Options: nosniff\r\nVary: Origin\r\nConnection: close\r\n";
    // The portal's own pages may read why their request was refused.
    const std::string origin(framing::headerValue(head, "Origin"));
    const std::string host(framing::headerValue(head, "Host"));
    if (hostAllowed(host) && originAllowed(origin, host)) out += "Access-Control-Allow-Origin: " + origin + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (config_.logRequests) std::fprintf(stderr, "%s - - %d\n", clock::nowIso().c_str(), reply.status);
    return out;
}

int Service::bind() {
    if (config_.port == 0) {
        port_ = server_.bind_to_any_port(config_.host);
    } else {
        port_ = server_.bind_to_port(config_.host, config_.port) ? config_.port : -1;
    }
    return port_;
}

bool Service::run() { return server_.listen_after_bind(); }

void Service::stop() {
    if (server_.is_running()) server_.stop();
}

}  // namespace kelvora
