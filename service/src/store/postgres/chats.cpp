// The desk's chats with patients and with support, and their messages.
#include "store/postgres/store.h"

#include "domain/chats.h"
#include "domain/clock.h"
#include "domain/replay.h"
#include "store/postgres/rows.h"

namespace kelvora {

using pg::Connection;
using pg::Rows;
using pg::keyOrNull;
using rows::readMessage;

namespace {

constexpr const char* kMessageColumns = "id, chat_id, author_uid, text, COALESCE(client_message_id, ''), created_at";

}  // namespace

std::optional<Chat> PostgresStore::loadChat(Connection& db, int64_t chatId, int64_t* doctorId) {
    Rows q = db.query("SELECT c.id, c.type, c.last_message, c.last_message_at, c.created_at, c.doctor_id,"
                      " du.uid, du.name, COALESCE(p.uid, ''), COALESCE(p.name, ''), COALESCE(p.phone, '')"
                      " FROM chats c JOIN doctors d ON d.id = c.doctor_id JOIN users du ON du.id = d.user_id"
                      " LEFT JOIN users p ON p.id = c.patient_user_id WHERE c.id = $1",
                      chatId);
    if (!q.step()) return std::nullopt;
    return rows::readChat(q, doctorId);
}

std::vector<Chat> PostgresStore::chats(int64_t doctorId) {
    return snapshot([&](Connection& db) {
        Rows q = db.query("SELECT id FROM chats WHERE doctor_id = $1 ORDER BY COALESCE(last_message_at, created_at) DESC,"
                          " id DESC",
                          doctorId);
        std::vector<Chat> out;
        while (q.step())
            if (auto c = loadChat(db, q.integer(0))) out.push_back(std::move(*c));
        return out;
    });
}

Result<std::pair<Chat, Created>> PostgresStore::openPatientChat(int64_t doctorId, const std::string& patientUid) {
    return write([&](Connection& db) -> Result<std::pair<Chat, Created>> {
        const auto peer = userByUid(db, patientUid);
        if (!peer) return Refusal::PatientNotFound;
        Rows booked = db.query("SELECT EXISTS (SELECT 1 FROM appointments WHERE doctor_id = $1 AND patient_user_id = $2)",
                               doctorId, peer->id);
        if (!deskMayWriteTo(*peer, booked.step() && booked.flag(0))) return Refusal::PatientNotFound;
        Rows existing = db.query("SELECT id FROM chats WHERE doctor_id = $1 AND type = 'patient' AND patient_user_id = $2",
                                 doctorId, peer->id);
        if (existing.step()) return std::make_pair(*loadChat(db, existing.integer(0)), Created{false});
        Rows ins = db.query("INSERT INTO chats (doctor_id, type, patient_user_id, created_at) VALUES ($1, $2, $3, $4)"
                            " RETURNING id",
                            doctorId, toText(ChatType::Patient), peer->id, clock::nowIso());
        ins.step();
        return std::make_pair(*loadChat(db, ins.integer(0)), Created{true});
    });
}

std::pair<Chat, Created> PostgresStore::openSupportChat(int64_t doctorId) {
    return write([&](Connection& db) -> std::pair<Chat, Created> {
        Rows existing = db.query("SELECT id FROM chats WHERE doctor_id = $1 AND type = 'support'", doctorId);
        if (existing.step()) return {*loadChat(db, existing.integer(0)), Created{false}};
        Rows ins = db.query("INSERT INTO chats (doctor_id, type, created_at) VALUES ($1, $2, $3) RETURNING id", doctorId,
                            toText(ChatType::Support), clock::nowIso());
        ins.step();
        return {*loadChat(db, ins.integer(0)), Created{true}};
    });
}

Result<std::vector<Message>> PostgresStore::messages(int64_t doctorId, int64_t chatId, int limit) {
    return snapshot([&](Connection& db) -> Result<std::vector<Message>> {
        int64_t owner = 0;
        if (!loadChat(db, chatId, &owner)) return Refusal::ChatNotFound;
        if (!ownsChat(doctorId, owner)) return Refusal::ChatDenied;
        Rows q = db.query(std::string("SELECT * FROM (SELECT ") + kMessageColumns +
                              " FROM messages WHERE chat_id = $1 ORDER BY id DESC LIMIT $2) newest ORDER BY id",
                          chatId, limit);
        std::vector<Message> out;
        while (q.step()) out.push_back(readMessage(q));
        return out;
    });
}

Result<std::pair<Message, Created>> PostgresStore::postMessage(const MessagePost& post) {
    // The same message sent through two services at once: the unique key on (chat, client id)
    // lets one insert through; the other runs again and answers with the stored message.
    return write([&](Connection& db) -> Result<std::pair<Message, Created>> {
        int64_t owner = 0;
        auto chat = loadChat(db, post.chatId, &owner);
        if (!chat) return Refusal::ChatNotFound;
        if (post.doctorId && !ownsChat(post.doctorId, owner)) return Refusal::ChatDenied;
        const std::string author = post.authorUid.empty() ? otherParty(*chat) : post.authorUid;
        const auto read = [&](int64_t id) {
            Rows q = db.query(std::string("SELECT ") + kMessageColumns + " FROM messages WHERE id = $1", id);
            q.step();
            return readMessage(q);
        };
        if (!post.clientMessageId.empty()) {
            Rows earlier = db.query("SELECT id, text, author_uid FROM messages WHERE chat_id = $1 AND client_message_id = $2",
                                    post.chatId, post.clientMessageId);
            if (earlier.step()) {
                if (!isReplay(messageFingerprint(earlier.text(2), earlier.text(1)), messageFingerprint(author, post.text)))
                    return Refusal::RequestIdReused;
                return std::make_pair(read(earlier.integer(0)), Created{false});
            }
        }
        const std::string now = clock::nowIso();
        Rows ins = db.query("INSERT INTO messages (chat_id, author_uid, sent_by, text, client_message_id, created_at)"
                            " VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
                            post.chatId, author, post.sentBy ? pg::param(post.sentBy) : std::nullopt, post.text,
                            keyOrNull(post.clientMessageId), now);
        ins.step();
        const int64_t id = ins.integer(0);
        db.query("UPDATE chats SET last_message = $1, last_message_at = $2 WHERE id = $3", post.text, now, post.chatId);
        return std::make_pair(read(id), Created{true});
    });
}

}  // namespace kelvora
