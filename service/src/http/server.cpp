#include "http/server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "domain/accounts.h"
#include "domain/clock.h"
#include "domain/errors.h"
#include "http/handlers.h"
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

void writeReply(const Reply& reply, httplib::Response& res) {
    res.status = reply.status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    if (!reply.fileType.empty()) {
        res.set_header("Content-Disposition", "attachment; filename=\"" + reply.fileName + "\"");
        res.set_content(reply.fileBytes, reply.fileType.c_str());
        return;
    }
    res.set_content(reply.json.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

bool isApiPath(const std::string& path) { return path == "/api" || path.rfind("/api/", 0) == 0; }

}  // namespace

Service::Service(ServiceConfig config, Store& store)
    : config_(std::move(config)),
      store_(store),
      limiter_(config_.rateWindowSeconds),
      handlers_(std::make_unique<Handlers>(config_, store_, limiter_)) {
    std::error_code ec;
    const auto uiDir = platform::pathFromUtf8(config_.uiDir);
    if (!config_.uiDir.empty() && std::filesystem::is_directory(uiDir, ec)) uiRoot_ = std::filesystem::canonical(uiDir, ec);
    installRoutes();
}

Service::~Service() { stop(); }

bool Service::originAllowed(const std::string& origin) const {
    if (origin.empty()) return false;
    if (origin == config_.hostOrigin) return true;
    return std::find(config_.allowedOrigins.begin(), config_.allowedOrigins.end(), origin) != config_.allowedOrigins.end();
}

void Service::installRoutes() {
    // A second service must fail on a port that is in use rather than share its requests.
    server_.set_socket_options([](socket_t sock) { platform::prepareListeningSocket(std::intptr_t(sock)); });
    server_.set_payload_max_length(config_.maxBodyBytes);
    server_.set_read_timeout(10, 0);
    server_.set_write_timeout(30, 0);

    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!isApiPath(req.path)) return httplib::Server::HandlerResponse::Unhandled;
        const std::string origin = req.get_header_value("Origin");
        const bool allowed = originAllowed(origin);
        res.set_header("Vary", "Origin");
        if (allowed) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Access-Control-Expose-Headers", "Content-Disposition");
        }
        if (req.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
        if (!allowed) {
            writeReply(refusalReply(Refusal::OriginNotAllowed), res);
            return httplib::Server::HandlerResponse::Handled;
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
                    caller = store_.callerForSession(crypto::digest(token), clock::nowSeconds());
                    if (!caller) return refusalReply(Refusal::InvalidToken);
                    if (caller->user.disabled) return refusalReply(Refusal::AccountDisabled);
                    ctx.caller = &*caller;
                }
                if (!req.body.empty()) {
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
        writeReply(reply, res);
        return httplib::Server::HandlerResponse::Handled;
    }));

    if (config_.logRequests) {
        // Only method, path and status: no query, header or body, so no secret reaches the log.
        server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s %s %d\n", clock::nowIso().c_str(), req.method.c_str(), req.path.c_str(), res.status);
        });
    }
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
