// The desk's chats with patients and with support, and their messages.
#include "store/sqlite/store.h"

#include "domain/chats.h"
#include "domain/clock.h"
#include "domain/replay.h"
#include "store/sqlite/rows.h"

namespace kelvora {

using sql::Statement;
using sql::Lock;
using sql::keyOrNull;

std::optional<Chat> SqliteStore::loadChat(int64_t chatId, int64_t* doctorId) {
    Statement q(db_, "SELECT c.id, c.type, c.last_message, c.last_message_at, c.created_at, c.doctor_id,"
                     " du.uid, du.name, COALESCE(p.uid, ''), COALESCE(p.name, ''), COALESCE(p.phone, '')"
                     " FROM chats c JOIN doctors d ON d.id = c.doctor_id JOIN users du ON du.id = d.user_id"
                     " LEFT JOIN users p ON p.id = c.patient_user_id WHERE c.id = ?");
    q.with(chatId);
    if (!q.step()) return std::nullopt;
    return rows::readChat(q, doctorId);
}

std::vector<Chat> SqliteStore::chats(int64_t doctorId) {
    Lock lock(mutex_);
    Statement q(db_, "SELECT id FROM chats WHERE doctor_id = ? ORDER BY COALESCE(last_message_at, created_at) DESC, id DESC");
    q.with(doctorId);
    std::vector<int64_t> ids;
    while (q.step()) ids.push_back(q.integer(0));
    std::vector<Chat> out;
    for (int64_t id : ids)
        if (auto c = loadChat(id)) out.push_back(std::move(*c));
    return out;
}

Result<std::pair<Chat, Created>> SqliteStore::openPatientChat(int64_t doctorId, const std::string& patientUid) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    const auto peer = userByUid(patientUid);
    if (!peer) return Refusal::PatientNotFound;
    Statement booked(db_, "SELECT EXISTS (SELECT 1 FROM appointments WHERE doctor_id = ? AND patient_user_id = ?)");
    booked.with(doctorId, peer->id);
    if (!deskMayWriteTo(*peer, booked.step() && booked.integer(0) != 0)) return Refusal::PatientNotFound;
    const int64_t patientId = peer->id;
    // The type is written out as in the partial unique index, so that SQLite finds the chat through it.
    Statement existing(db_, "SELECT id FROM chats WHERE doctor_id = ? AND type = 'patient' AND patient_user_id = ?");
    existing.with(doctorId, patientId);
    if (existing.step()) return std::make_pair(*loadChat(existing.integer(0)), Created{false});
    Statement(db_, "INSERT INTO chats (doctor_id, type, patient_user_id, created_at) VALUES (?, ?, ?, ?)")
        .with(doctorId, toText(ChatType::Patient), patientId, clock::nowIso())
        .run();
    const int64_t id = db_.lastInsertId();
    tx.commit();
    return std::make_pair(*loadChat(id), Created{true});
}

std::pair<Chat, Created> SqliteStore::openSupportChat(int64_t doctorId) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    // The type is written out as in the partial unique index, so that SQLite finds the chat through it.
    Statement existing(db_, "SELECT id FROM chats WHERE doctor_id = ? AND type = 'support'");
    existing.with(doctorId);
    if (existing.step()) return {*loadChat(existing.integer(0)), Created{false}};
    Statement(db_, "INSERT INTO chats (doctor_id, type, created_at) VALUES (?, ?, ?)")
        .with(doctorId, toText(ChatType::Support), clock::nowIso())
        .run();
    const int64_t id = db_.lastInsertId();
    tx.commit();
    return {*loadChat(id), Created{true}};
}

Result<std::vector<Message>> SqliteStore::messages(int64_t doctorId, int64_t chatId, int limit) {
    Lock lock(mutex_);
    int64_t owner = 0;
    if (!loadChat(chatId, &owner)) return Refusal::ChatNotFound;
    if (!ownsChat(doctorId, owner)) return Refusal::ChatDenied;
    Statement q(db_, "SELECT id, chat_id, author_uid, text, COALESCE(client_message_id, ''), created_at FROM"
                     " (SELECT * FROM messages WHERE chat_id = ? ORDER BY id DESC LIMIT ?) ORDER BY id");
    q.with(chatId, limit);
    std::vector<Message> out;
    while (q.step()) out.push_back(rows::readMessage(q));
    return out;
}

Result<std::pair<Message, Created>> SqliteStore::postMessage(const MessagePost& post) {
    Lock lock(mutex_);
    sql::Transaction tx(db_);
    int64_t owner = 0;
    auto chat = loadChat(post.chatId, &owner);
    if (!chat) return Refusal::ChatNotFound;
    if (post.doctorId && !ownsChat(post.doctorId, owner)) return Refusal::ChatDenied;
    const std::string author = post.authorUid.empty() ? otherParty(*chat) : post.authorUid;
    const auto read = [&](int64_t id) {
        Statement q(db_, "SELECT id, chat_id, author_uid, text, COALESCE(client_message_id, ''), created_at FROM messages WHERE id = ?");
        q.with(id);
        q.step();
        return rows::readMessage(q);
    };
    if (!post.clientMessageId.empty()) {
        Statement earlier(db_, "SELECT id, text, author_uid FROM messages WHERE chat_id = ? AND client_message_id = ?");
        earlier.with(post.chatId, post.clientMessageId);
        if (earlier.step()) {
            if (!isReplay(messageFingerprint(earlier.text(2), earlier.text(1)), messageFingerprint(author, post.text)))
                return Refusal::RequestIdReused;
            return std::make_pair(read(earlier.integer(0)), Created{false});
        }
    }
    const std::string now = clock::nowIso();
    Statement ins(db_, "INSERT INTO messages (chat_id, author_uid, sent_by, text, client_message_id, created_at)"
                       " VALUES (?, ?, ?, ?, ?, ?)");
    ins.bind(1, post.chatId).bind(2, author);
    if (post.sentBy) ins.bind(3, post.sentBy); else ins.bind(3, std::nullopt);
    ins.bind(4, post.text).bind(5, keyOrNull(post.clientMessageId)).bind(6, now);
    ins.run();
    const int64_t id = db_.lastInsertId();
    Statement(db_, "UPDATE chats SET last_message = ?, last_message_at = ? WHERE id = ?").with(post.text, now, post.chatId).run();
    tx.commit();
    return std::make_pair(read(id), Created{true});
}

}  // namespace kelvora
