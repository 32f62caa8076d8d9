// One-time login tickets and sessions, both held only as digests.
#include "store/postgres/store.h"

#include "domain/clock.h"
#include "store/postgres/rows.h"

namespace kelvora {

using pg::Connection;
using pg::Rows;
using pg::kUserColumns;

void PostgresStore::saveTicket(int64_t userId, const std::string& digest, int64_t expiresAt) {
    write([&](Connection& db) {
        db.query("DELETE FROM login_tickets WHERE expires_at <= $1", clock::nowSeconds());
        db.query("INSERT INTO login_tickets (user_id, ticket_digest, expires_at) VALUES ($1, $2, $3)", userId, digest,
                 expiresAt);
    });
}

std::optional<User> PostgresStore::consumeTicket(const std::string& digest, int64_t now) {
    auto c = pool_.acquire();
    // One statement takes the ticket away and reads it: of two services exchanging the same
    // ticket at once, only one gets its row back. One use only, also when it has expired.
    Rows q = c->query("DELETE FROM login_tickets WHERE ticket_digest = $1 RETURNING user_id, expires_at", digest);
    if (!q.step() || q.integer(1) <= now) return std::nullopt;
    return userById(*c, q.integer(0));
}

void PostgresStore::saveSession(int64_t userId, const std::string& digest, int64_t expiresAt) {
    write([&](Connection& db) {
        const int64_t now = clock::nowSeconds();
        db.query("DELETE FROM sessions WHERE expires_at <= $1", now);
        db.query("INSERT INTO sessions (user_id, token_digest, created_at, expires_at) VALUES ($1, $2, $3, $4)", userId,
                 digest, now, expiresAt);
    });
}

void PostgresStore::endSession(const std::string& digest) {
    write([&](Connection& db) { db.query("DELETE FROM sessions WHERE token_digest = $1", digest); });
}

std::optional<Caller> PostgresStore::callerForSession(const std::string& digest, int64_t now) {
    auto c = pool_.acquire();
    Rows q = c->query(std::string("SELECT ") + kUserColumns +
                          ", COALESCE(d.id, sd.id, 0), COALESCE(du.uid, sdu.uid, ''), COALESCE(du.name, sdu.name, '')"
                          " FROM sessions s JOIN users u ON u.id = s.user_id"
                          " LEFT JOIN doctors d ON d.user_id = u.id AND u.role = $1"
                          " LEFT JOIN users du ON du.id = d.user_id"
                          " LEFT JOIN secretary_links l ON l.secretary_user_id = u.id AND l.status = $2 AND u.role = $3"
                          " LEFT JOIN doctors sd ON sd.id = l.doctor_id"
                          " LEFT JOIN users sdu ON sdu.id = sd.user_id AND NOT sdu.disabled"
                          " WHERE s.token_digest = $4 AND s.expires_at > $5",
                      toText(Role::Doctor), toText(SecretaryStatus::Approved), toText(Role::Secretary), digest, now);
    if (!q.step()) return std::nullopt;
    return rows::readCaller(q);
}

}  // namespace kelvora
