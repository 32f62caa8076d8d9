// One-time login tickets and sessions, both held only as digests.
#include "domain/clock.h"
#include "store/rows.h"
#include "store/sql_store.h"

namespace kelvora {

void SqlStore::saveTicket(int64_t userId, const std::string& digest, int64_t expiresAt) {
    write([&](Database& db) {
        db.run("DELETE FROM login_tickets WHERE expires_at <= ?", clock::nowSeconds());
        db.run("INSERT INTO login_tickets (user_id, ticket_digest, expires_at) VALUES (?, ?, ?)", userId, digest,
               expiresAt);
    });
}

std::optional<User> SqlStore::consumeTicket(const std::string& digest, int64_t now) {
    return write([&](Database& db) -> std::optional<User> {
        // One statement takes the ticket away and reads it: of two services exchanging the same
        // ticket at once, only one gets its row back. One use only, also when it has expired.
        db::Rows q = db.query("DELETE FROM login_tickets WHERE ticket_digest = ? RETURNING user_id, expires_at", digest);
        if (!q.step()) return std::nullopt;
        const int64_t userId = q.integer(0);
        if (q.integer(1) <= now) return std::nullopt;
        return userById(db, userId);
    });
}

void SqlStore::saveSession(int64_t userId, const std::string& digest, int64_t expiresAt) {
    write([&](Database& db) {
        const int64_t now = clock::nowSeconds();
        db.run("DELETE FROM sessions WHERE expires_at <= ?", now);
        db.run("INSERT INTO sessions (user_id, token_digest, created_at, expires_at) VALUES (?, ?, ?, ?)", userId, digest,
               now, expiresAt);
    });
}

void SqlStore::endSession(const std::string& digest) {
    write([&](Database& db) { db.run("DELETE FROM sessions WHERE token_digest = ?", digest); });
}

std::optional<Caller> SqlStore::callerForSession(const std::string& digest, int64_t now) {
    return read([&](Database& db) -> std::optional<Caller> {
        db::Rows q = db.query(std::string("SELECT ") + rows::kUserColumns +
                                  ", COALESCE(d.id, sd.id, 0), COALESCE(du.uid, sdu.uid, ''),"
                                  " COALESCE(du.name, sdu.name, '')"
                                  " FROM sessions s JOIN users u ON u.id = s.user_id"
                                  " LEFT JOIN doctors d ON d.user_id = u.id AND u.role = ?"
                                  " LEFT JOIN users du ON du.id = d.user_id"
                                  " LEFT JOIN secretary_links l ON l.secretary_user_id = u.id AND l.status = ?"
                                  " AND u.role = ?"
                                  " LEFT JOIN doctors sd ON sd.id = l.doctor_id"
                                  " LEFT JOIN users sdu ON sdu.id = sd.user_id AND NOT sdu.disabled"
                                  " WHERE s.token_digest = ? AND s.expires_at > ?",
                              toText(Role::Doctor), toText(SecretaryStatus::Approved), toText(Role::Secretary), digest,
                              now);
        if (!q.step()) return std::nullopt;
        return rows::readCaller(q);
    });
}

}  // namespace kelvora
