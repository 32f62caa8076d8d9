#include "http/server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <microhttpd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <thread>

#include "domain/accounts.h"
#include "domain/clock.h"
#include "domain/errors.h"
#include "http/compression.h"
#include "http/handlers.h"
#include "http/input.h"
#include "http/static_files.h"
#include "http/worker_pool.h"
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
    {"POST", "/api/auth/sign-out", Access::Public, nullptr, &Handlers::signOut},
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

std::string bearerToken(const Request& req) {
    const std::string header = req.header("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return {};
    return header.substr(prefix.size());
}

// Names one more request header the answer depends on, in the one Vary header it has.
void addVary(Response& res, const std::string& header) {
    const std::string joined = res.header("Vary");
    if (joined.find(header) != std::string::npos) return;
    res.set("Vary", joined.empty() ? header : joined + ", " + header);
}

void writeReply(Reply reply, Response& res) {
    res.status = reply.status;
    if (reply.etag.empty()) {
        res.set("Cache-Control", "no-store");
    } else {
        res.set("Cache-Control", "private, no-cache");
        res.set("ETag", reply.etag);
        // One desk's stored answer is never another session's.
        addVary(res, "Authorization");
    }
    res.set("X-Content-Type-Options", "nosniff");
    if (reply.status == 304 || reply.status == 204) return;
    if (reply.retryAfterSeconds > 0) res.set("Retry-After", std::to_string(reply.retryAfterSeconds));
    if (!reply.fileType.empty()) {
        res.set("Content-Disposition", "attachment; filename=\"" + reply.fileName + "\"");
        res.set("Content-Type", reply.fileType);
        res.body = std::move(reply.fileBytes);
        return;
    }
    res.body = takeBody(std::move(reply));  // moved, not copied: answers can be large
    res.set("Content-Type", "application/json; charset=utf-8");
}

// Large text answers travel compressed to clients that accept it; small ones stay plain, for
// everybody. The portal's files come in the stored form already chosen for the client.
void compressAnswer(const Request& req, Response& res) {
    if (res.hasHeader("Content-Encoding") || res.storedBody.data()) return;
    if (res.body.size() < compression::kCompressFrom || !compression::compressible(res.header("Content-Type"))) return;
    addVary(res, "Accept-Encoding");
    const auto encoding = compression::preferred(req.header("Accept-Encoding"));
    auto packed = compression::compress(encoding, res.body);
    if (!packed) return;
    res.body = std::move(*packed);
    res.set("Content-Encoding", std::string(compression::name(encoding)));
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


// The route patterns, compiled once.
const std::vector<std::regex>& routePatterns() {
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> out;
        for (const Route& route : kRoutes) out.emplace_back(route.pattern);
        return out;
    }();
    return patterns;
}

// The length a request declares, when it declares one.
std::optional<uint64_t> declaredLength(const Request& req) {
    const auto values = req.headerValues("Content-Length");
    if (values.empty()) return std::nullopt;
    return std::strtoull(values.front().c_str(), nullptr, 10);
}

bool hasBody(const Request& req) {
    const auto length = declaredLength(req);
    return (length && *length > 0) || req.hasHeader("Transfer-Encoding");
}

std::string numericAddress(const sockaddr* address) {
    char host[128] = "";
    const socklen_t size = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (getnameinfo(address, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
    return host;
}

// Keys and values with their sizes: a decoded query value may hold a NUL.
MHD_Result collectField(void* fields, MHD_ValueKind, const char* key, size_t keySize, const char* value, size_t valueSize) {
    static_cast<Request::Fields*>(fields)->emplace_back(key ? std::string(key, keySize) : std::string(),
                                                        value ? std::string(value, valueSize) : std::string());
    return MHD_YES;
}

}  // namespace

struct Service::Exchange {
    ConnectionTable::Entry* entry = nullptr;
    Request req;
    bool headRead = false;
    bool refusedBody = false;  // refused while its body arrived; the connection is closing
    std::optional<Response> response;
};

namespace {

// The library's hooks: each finds the service through its closure argument.
void onConnection(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code) {
    auto& connections = static_cast<Service*>(cls)->connections();
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const auto* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        const auto* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        *socketContext = connections.opened(ConnectionTable::Socket(fd->connect_fd), numericAddress(peer->client_addr));
    } else if (*socketContext) {
        connections.closed(static_cast<ConnectionTable::Entry*>(*socketContext));
    }
}

ConnectionTable::Entry* entryOf(MHD_Connection* connection) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionTable::Entry*>(info->socket_context) : nullptr;
}

// Called once a request line has arrived: what it returns travels with the request.
void* onRequestLine(void* cls, const char*, MHD_Connection* connection) {
    auto* exchange = new Service::Exchange;
    exchange->entry = entryOf(connection);
    if (exchange->entry) static_cast<Service*>(cls)->connections().requestLineRead(exchange->entry);
    return exchange;
}

MHD_Result onAccess(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                    const char* upload, size_t* uploadSize, void** requestContext) {
    if (!*requestContext) *requestContext = onRequestLine(cls, nullptr, connection);
    auto& exchange = *static_cast<Service::Exchange*>(*requestContext);
    if (!exchange.headRead) {
        exchange.req.method = method;
        exchange.req.path = url;
    }
    return MHD_Result(static_cast<Service*>(cls)->onRequest(connection, exchange, upload, uploadSize));
}

void onCompleted(void* cls, MHD_Connection*, void** requestContext, MHD_RequestTerminationCode) {
    auto* exchange = static_cast<Service::Exchange*>(*requestContext);
    if (!exchange) return;
    if (exchange->entry) static_cast<Service*>(cls)->connections().answered(exchange->entry);
    delete exchange;
    *requestContext = nullptr;
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 413: return "Content Too Large";
        default: return "Error";
    }
}

// Sends an answer straight onto the socket and ends the sending side. Only for a request
// refused while its body arrives: the library answers a request only once its body is read.
void answerAndClose(MHD_Connection* connection, const Response& res) {
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + reasonPhrase(res.status) + "\r\n";
    for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
    out += "Connection: close\r\nContent-Length: " + std::to_string(res.body.size()) + "\r\n\r\n" + res.body;
    const auto* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
#ifdef _WIN32
    ::send(fd->connect_fd, out.data(), int(out.size()), 0);
    ::shutdown(fd->connect_fd, SD_SEND);
#else
    ::send(fd->connect_fd, out.data(), out.size(), MSG_NOSIGNAL);
    ::shutdown(fd->connect_fd, SHUT_WR);
#endif
}

// The service's listening socket on `address`, bound and listening, or MHD_INVALID_SOCKET. Made here
// rather than by the HTTP library so that the port's sharing rules are the service's own:
// - POSIX: SO_REUSEADDR, so that a service started again at once (after a kill, say) takes its port
//   back while the connections of the one before are still closing; a second service is refused
//   the port all the same while the first one listens there.
// - Windows: no option. There SO_REUSEADDR would let a second service share the port, and
//   SO_EXCLUSIVEADDRUSE would keep a restarted service off it until every connection the one
//   before accepted has ended; a plain bind is refused while another socket listens on the port
//   and is not held up by connections left over.
MHD_socket openListeningSocket(const sockaddr_storage& address, socklen_t length, int backlog) {
#ifdef _WIN32
    DWORD flags = WSA_FLAG_OVERLAPPED;
#ifdef WSA_FLAG_NO_HANDLE_INHERIT
    flags |= WSA_FLAG_NO_HANDLE_INHERIT;
#endif
    const MHD_socket fd = ::WSASocketW(address.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, flags);
    const auto closeSocket = [](MHD_socket s) { ::closesocket(s); };
    bool ok = fd != MHD_INVALID_SOCKET;
#else
    const MHD_socket fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto closeSocket = [](MHD_socket s) { ::close(s); };
    const int on = 1;
    bool ok = fd != MHD_INVALID_SOCKET && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
#endif
    if (!ok) {
        if (fd != MHD_INVALID_SOCKET) closeSocket(fd);
        return MHD_INVALID_SOCKET;
    }
    if (address.ss_family == AF_INET6) {
        const int only = 1;  // an IPv6 address is that address alone, not IPv4's too
        ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&only), sizeof only) == 0;
    }
    ok = ok && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, backlog) == 0;
    if (!ok) {
        closeSocket(fd);
        return MHD_INVALID_SOCKET;
    }
    return fd;
}

// The port a bound socket has (the one the system chose for port 0), or -1.
int boundPort(MHD_socket fd) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return -1;
    if (bound.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

}  // namespace

Service::Service(ServiceConfig config, Store& store)
    : config_(std::move(config)),
      store_(store),
      limiter_(config_.rateWindowSeconds),
      handlers_(std::make_unique<Handlers>(config_, store_, limiter_)) {}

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

void Service::allowOrigin(const Request& req, Response& res) const {
    if (!isApiPath(req.path)) return;
    res.set("Vary", "Origin");
    const std::string host = req.header("Host");
    const std::string origin = req.header("Origin");
    if (hostAllowed(host) && originAllowed(origin, host)) {
        res.set("Access-Control-Allow-Origin", origin);
        res.set("Access-Control-Expose-Headers", "Content-Disposition");
    }
}

Response Service::refusal(Refusal refusal, const Request& req) const {
    Response res;
    allowOrigin(req, res);
    writeReply(refusalReply(refusal), res);
    return res;
}

std::optional<Refusal> Service::refuseHead(const Request& req) const {
    // Framing that two readers could take two ways is refused outright.
    const auto lengths = req.headerValues("Content-Length");
    const auto encodings = req.headerValues("Transfer-Encoding");
    if (!lengths.empty() && !encodings.empty()) return Refusal::InvalidRequest;
    if (std::any_of(lengths.begin(), lengths.end(), [&](const std::string& l) { return l != lengths.front(); }))
        return Refusal::InvalidRequest;
    if (encodings.size() > 1 || (encodings.size() == 1 && lowerAscii(encodings.front()) != "chunked"))
        return Refusal::InvalidRequest;
    // Bodies are read as sent: a compressed one could unpack far past the limit.
    const std::string contentEncoding = req.header("Content-Encoding");
    if (!contentEncoding.empty() && lowerAscii(contentEncoding) != "identity") return Refusal::UnsupportedMediaType;
    // A body declared past the limit is refused before a byte of it is read.
    if (const auto length = declaredLength(req); length && *length > config_.maxBodyBytes) return Refusal::PayloadTooLarge;
    if (!isApiPath(req.path)) return std::nullopt;
    const std::string host = req.header("Host");
    if (!hostAllowed(host)) return Refusal::HostNotAllowed;
    // A page of another origin can send a "simple" request without asking first; it is
    // refused before it does anything, not only kept from reading the answer.
    const std::string origin = req.header("Origin");
    if (!origin.empty() && !originAllowed(origin, host)) return Refusal::OriginNotAllowed;
    if (req.method != "OPTIONS" && hasBody(req) && !isJsonType(req.header("Content-Type")))
        return Refusal::UnsupportedMediaType;
    return std::nullopt;
}

Response Service::respondApi(Request& req) {
    Response res;
    allowOrigin(req, res);
    if (req.method == "OPTIONS") {
        res.status = 204;
        res.set("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS");
        res.set("Access-Control-Allow-Headers", "Authorization, Content-Type, Accept");
        res.set("Access-Control-Max-Age", "600");
        if (req.header("Access-Control-Request-Private-Network") == "true")
            res.set("Access-Control-Allow-Private-Network", "true");
        return res;
    }
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    const Route* route = nullptr;
    std::string parameter;
    for (size_t i = 0; i < std::size(kRoutes) && !route; ++i) {
        std::smatch match;
        if (method == kRoutes[i].method && std::regex_match(req.path, match, routePatterns()[i])) {
            route = &kRoutes[i];
            if (match.size() > 1) parameter = match[1].str();
        }
    }
    if (!route) {
        writeReply(refusalReply(Refusal::NotFound), res);
        return res;
    }
    req.pathParameter = parameter;
    Ctx ctx{req, nullptr, Json::object(), req.remoteAddress};
    std::optional<Caller> caller;
    const auto dispatch = [&]() -> Reply {
        if (route->access != Access::Public) {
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
        if (route->access != Access::Public) {
            const Role role = caller->user.role;
            if (!mayUsePortal(role) || (route->access == Access::Doctor && role != Role::Doctor))
                return refusalReply(route->wrongRole(ctx.body));
            if (caller->doctorId == 0) return refusalReply(Refusal::NoLinkedDoctor);
        }
        return ((*handlers_).*(route->handler))(ctx);
    };
    try {
        writeReply(dispatch(), res);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvora-service: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
        res = Response();
        allowOrigin(req, res);
        writeReply(refusalReply(Refusal::InternalError), res);
    }
    return res;
}

Response Service::respond(Request& req) {
    if (isApiPath(req.path)) return respondApi(req);
    Response res;
    if ((req.method == "GET" || req.method == "HEAD") && uiFiles_ && uiFiles_->serve(req, res)) return res;
    writeReply(refusalReply(Refusal::NotFound), res);
    return res;
}

void Service::log(const Request& req, int status) const {
    // Only method, path and status: no query, header or body, so no secret reaches the log.
    if (config_.logRequests)
        std::fprintf(stderr, "%s %s %s %d\n", clock::nowIso().c_str(), req.method.c_str(), req.path.c_str(), status);
}

int Service::queue(MHD_Connection* connection, Exchange& exchange) {
    Response& res = *exchange.response;
    compressAnswer(exchange.req, res);
    const std::string_view body = res.content();
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_PERSISTENT);
    if (!response) return MHD_NO;
    for (const auto& [name, value] : res.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    // A connection serves so many requests, then closes.
    if (exchange.entry && connections_->served(exchange.entry) + 1 >= config_.connections.requestsPerConnection)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, unsigned(res.status), response);
    MHD_destroy_response(response);
    if (exchange.entry) connections_->answering(exchange.entry);
    log(exchange.req, res.status);
    return queued;
}

int Service::onRequest(MHD_Connection* connection, Exchange& exchange, const char* upload, size_t* uploadSize) {
    Request& req = exchange.req;
    if (!exchange.headRead) {
        exchange.headRead = true;
        const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        req.remoteAddress = numericAddress(info->client_addr);
        MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collectField, &req.headers);
        MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, collectField, &req.query);
        if (exchange.entry) connections_->headRead(exchange.entry);
        if (const auto refused = refuseHead(req)) {
            exchange.response = refusal(*refused, req);
            return queue(connection, exchange);
        }
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        if (exchange.refusedBody) return MHD_NO;
        if (req.body.size() + *uploadSize > config_.maxBodyBytes) {
            exchange.refusedBody = true;
            const Response res = refusal(Refusal::PayloadTooLarge, req);
            answerAndClose(connection, res);
            log(req, res.status);
            return MHD_NO;
        }
        req.body.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    if (exchange.response) return queue(connection, exchange);  // a worker has answered
    // The API's requests run on a worker while the connection waits; portal files and
    // preflights are answered at once.
    if (isApiPath(req.path) && req.method != "OPTIONS") {
        if (exchange.entry) connections_->working(exchange.entry);
        MHD_suspend_connection(connection);
        std::function<void()> task = [this, connection, &exchange] {
            exchange.response = respond(exchange.req);
            MHD_resume_connection(connection);
        };
        if (workers_->post(task)) return MHD_YES;
        MHD_resume_connection(connection);  // the service is stopping: answered here
    }
    exchange.response = respond(req);
    return queue(connection, exchange);
}

int Service::bind() {
    if (daemon_) return port_;
    // The listening address, numeric or a name such as localhost.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(config_.port);
    if (getaddrinfo(config_.host.empty() ? nullptr : config_.host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return -1;
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    const auto addressLength = socklen_t(found->ai_addrlen);
    freeaddrinfo(found);
    const MHD_socket listening = openListeningSocket(address, addressLength, 1024);
    if (listening == MHD_INVALID_SOCKET) return -1;
    // The portal's files are compressed from here on, by a thread started after the process has
    // taken its stop signals, like every other thread of the service, so that it leaves them to it.
    std::error_code ec;
    const auto uiDir = platform::pathFromUtf8(config_.uiDir);
    if (!uiFiles_ && !config_.uiDir.empty() && std::filesystem::is_directory(uiDir, ec))
        uiFiles_ = std::make_unique<UiFiles>(std::filesystem::canonical(uiDir, ec));
    const int port = boundPort(listening);

    const auto& limits = config_.connections;
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = limits.threads > 0 ? limits.threads : std::max(2, processors);
    const int workers = limits.workers > 0 ? limits.workers : std::max(16, 4 * processors);
    connections_ = std::make_unique<ConnectionTable>(limits);
    workers_ = std::make_unique<WorkerPool>(workers);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_ALLOW_SUSPEND_RESUME;
    if (address.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
    // The service's own table closes connections at their deadlines and at its limits; the
    // library's own limits lie past them, a stop-gap only. Each of its threads takes its share.
    const unsigned hardLimit = unsigned(limits.total * 2 + 64);
    const unsigned idleLimit = unsigned(std::max({limits.idleSeconds, limits.keepAliveSeconds, limits.headSeconds,
                                                  limits.bodySeconds, limits.writeSeconds}) * 2);
    // The library takes the socket over and closes it when it stops.
    daemon_ = MHD_start_daemon(
        flags, uint16_t(port), nullptr, nullptr, &onAccess, this,
        MHD_OPTION_LISTEN_SOCKET, listening,
        MHD_OPTION_THREAD_POOL_SIZE, unsigned(threads),
        MHD_OPTION_CONNECTION_LIMIT, hardLimit,
        MHD_OPTION_CONNECTION_TIMEOUT, idleLimit,
        MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_NOTIFY_CONNECTION, &onConnection, this,
        MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, this,
        MHD_OPTION_URI_LOG_CALLBACK, &onRequestLine, this,
        MHD_OPTION_END);
    if (!daemon_ || port < 0) {
        if (daemon_) MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
        workers_.reset();
        connections_.reset();
        return -1;
    }
    port_ = port;
    return port_;
}

bool Service::running() const {
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(runMutex_));
    return running_;
}

bool Service::run() {
    if (!daemon_ && bind() < 0) return false;
    std::unique_lock<std::mutex> lock(runMutex_);
    running_ = !stopRequested_;
    stopped_.wait(lock, [this] { return stopRequested_; });
    running_ = false;
    return true;
}

void Service::stop() {
    {
        std::lock_guard<std::mutex> lock(runMutex_);
        stopRequested_ = true;
    }
    stopped_.notify_all();
    if (!daemon_) return;
    workers_->finish();  // requests under way are answered and their connections resumed
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    connections_.reset();
}

}  // namespace kelvora
