// One-time login tickets and sessions, both held only as digests.
#include "store/sqlite/store.h"

#include "domain/clock.h"
#include "store/sqlite/rows.h"

namespace kelvora {

using sql::Statement;
using sql::Lock;
using sql::kUserColumns;

void SqliteStore::saveTicket(int64_t userId, const std::string& digest, int64_t expiresAt) {
    Lock lock(mutex_);
    Statement purge(db_, "DELETE FROM login_tickets WHERE expires_at <= ?");
    purge.with(clock::nowSeconds()).run();
    Statement q(db_, "INSERT INTO login_tickets (user_id, ticket_digest, expires_at) VALUES (?, ?, ?)");
    q.with(userId, digest, expiresAt).run();
}

std::optional<User> SqliteStore::consumeTicket(const std::string& digest, int64_t now) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    Statement q(db_, "SELECT user_id, expires_at FROM login_tickets WHERE ticket_digest = ?");
    q.with(digest);
    if (!q.step()) return std::nullopt;
    const int64_t userId = q.integer(0);
    const bool live = q.integer(1) > now;
    Statement del(db_, "DELETE FROM login_tickets WHERE ticket_digest = ?");
    del.with(digest).run();  // one use only, also when it has expired
    tx.commit();
    if (!live) return std::nullopt;
    return userById(userId);
}

void SqliteStore::saveSession(int64_t userId, const std::string& digest, int64_t expiresAt) {
    Lock lock(mutex_);
    const int64_t now = clock::nowSeconds();
    Statement purge(db_, "DELETE FROM sessions WHERE expires_at <= ?");
    purge.with(now).run();
    Statement q(db_, "INSERT INTO sessions (user_id, token_digest, created_at, expires_at) VALUES (?, ?, ?, ?)");
    q.with(userId, digest, now, expiresAt).run();
}

void SqliteStore::endSession(const std::string& digest) {
    Lock lock(mutex_);
    Statement q(db_, "DELETE FROM sessions WHERE token_digest = ?");
    q.with(digest).run();
}

std::optional<Caller> SqliteStore::callerForSession(const std::string& digest, int64_t now) {
    Lock lock(mutex_);
    Statement q(db_, std::string("SELECT ") + kUserColumns +
                         ", COALESCE(d.id, sd.id, 0), COALESCE(du.uid, sdu.uid, ''), COALESCE(du.name, sdu.name, '')"
                         " FROM sessions s JOIN users u ON u.id = s.user_id"
                         " LEFT JOIN doctors d ON d.user_id = u.id AND u.role = ?"
                         " LEFT JOIN users du ON du.id = d.user_id"
                         " LEFT JOIN secretary_links l ON l.secretary_user_id = u.id AND l.status = ? AND u.role = ?"
                         " LEFT JOIN doctors sd ON sd.id = l.doctor_id"
                         " LEFT JOIN users sdu ON sdu.id = sd.user_id AND sdu.disabled = 0"
                         " WHERE s.token_digest = ? AND s.expires_at > ?");
    q.with(toText(Role::Doctor), toText(SecretaryStatus::Approved), toText(Role::Secretary), digest, now);
    if (!q.step()) return std::nullopt;
    return rows::readCaller(q);
}

}  // namespace kelvora
