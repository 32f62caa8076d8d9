// The desk's chats with patients and with support, and their messages.
#include "domain/chats.h"
#include "domain/clock.h"
#include "domain/replay.h"
#include "store/rows.h"
#include "store/sql_store.h"

namespace kelvora {

namespace {

constexpr const char* kMessageColumns = "id, chat_id, author_uid, text, COALESCE(client_message_id, ''), created_at";

}  // namespace

std::optional<Chat> SqlStore::loadChat(Database& db, int64_t chatId, int64_t* doctorId) {
    db::Rows q = db.query("SELECT c.id, c.type, c.last_message, c.last_message_at, c.created_at, c.doctor_id,"
                          " du.uid, du.name, COALESCE(p.uid, ''), COALESCE(p.name, ''), COALESCE(p.phone, '')"
                          " FROM chats c JOIN doctors d ON d.id = c.doctor_id JOIN users du ON du.id = d.user_id"
                          " LEFT JOIN users p ON p.id = c.patient_user_id WHERE c.id = ?",
                          chatId);
    if (!q.step()) return std::nullopt;
    return rows::readChat(q, doctorId);
}

std::vector<Chat> SqlStore::chats(int64_t doctorId) {
    return read([&](Database& db) {
        db::Rows q = db.query("SELECT id FROM chats WHERE doctor_id = ?"
                              " ORDER BY COALESCE(last_message_at, created_at) DESC, id DESC",
                              doctorId);
        std::vector<Chat> out;
        while (q.step())
            if (auto c = loadChat(db, q.integer(0))) out.push_back(std::move(*c));
        return out;
    });
}

Result<std::pair<Chat, Created>> SqlStore::openPatientChat(int64_t doctorId, const std::string& patientUid) {
    return write([&](Database& db) -> Result<std::pair<Chat, Created>> {
        const auto peer = userByUid(db, patientUid);
        if (!peer) return Refusal::PatientNotFound;
        db::Rows booked = db.query("SELECT EXISTS (SELECT 1 FROM appointments WHERE doctor_id = ? AND patient_user_id = ?)",
                                   doctorId, peer->id);
        if (!deskMayWriteTo(*peer, booked.step() && booked.flag(0))) return Refusal::PatientNotFound;
        // The type is written out as in the partial unique index, so that SQLite finds the chat through it.
        db::Rows existing = db.query("SELECT id FROM chats WHERE doctor_id = ? AND type = 'patient' AND patient_user_id = ?",
                                     doctorId, peer->id);
        if (existing.step()) return std::make_pair(*loadChat(db, existing.integer(0)), Created{false});
        db::Rows ins = db.query("INSERT INTO chats (doctor_id, type, patient_user_id, created_at) VALUES (?, ?, ?, ?)"
                                " RETURNING id",
                                doctorId, toText(ChatType::Patient), peer->id, clock::nowIso());
        ins.step();
        return std::make_pair(*loadChat(db, ins.integer(0)), Created{true});
    });
}

std::pair<Chat, Created> SqlStore::openSupportChat(int64_t doctorId) {
    return write([&](Database& db) -> std::pair<Chat, Created> {
        db::Rows existing = db.query("SELECT id FROM chats WHERE doctor_id = ? AND type = 'support'", doctorId);
        if (existing.step()) return {*loadChat(db, existing.integer(0)), Created{false}};
        db::Rows ins = db.query("INSERT INTO chats (doctor_id, type, created_at) VALUES (?, ?, ?) RETURNING id", doctorId,
                                toText(ChatType::Support), clock::nowIso());
        ins.step();
        return {*loadChat(db, ins.integer(0)), Created{true}};
    });
}

Result<std::vector<Message>> SqlStore::messages(int64_t doctorId, int64_t chatId, int limit) {
    return read([&](Database& db) -> Result<std::vector<Message>> {
        int64_t owner = 0;
        if (!loadChat(db, chatId, &owner)) return Refusal::ChatNotFound;
        if (!ownsChat(doctorId, owner)) return Refusal::ChatDenied;
        db::Rows q = db.query(std::string("SELECT * FROM (SELECT ") + kMessageColumns +
                                  " FROM messages WHERE chat_id = ? ORDER BY id DESC LIMIT ?) newest ORDER BY id",
                              chatId, limit);
        std::vector<Message> out;
        while (q.step()) out.push_back(rows::readMessage(q));
        return out;
    });
}

Result<std::pair<Message, Created>> SqlStore::postMessage(const MessagePost& post) {
    // The same message sent through two services at once: the unique key on (chat, client id)
    // lets one insert through; the other runs again and answers with the stored message.
    return write([&](Database& db) -> Result<std::pair<Message, Created>> {
        int64_t owner = 0;
        auto chat = loadChat(db, post.chatId, &owner);
        if (!chat) return Refusal::ChatNotFound;
        if (post.doctorId && !ownsChat(post.doctorId, owner)) return Refusal::ChatDenied;
        const std::string author = post.authorUid.empty() ? otherParty(*chat) : post.authorUid;
        const auto stored = [&](int64_t id) {
            db::Rows q = db.query(std::string("SELECT ") + kMessageColumns + " FROM messages WHERE id = ?", id);
            q.step();
            return rows::readMessage(q);
        };
        if (!post.clientMessageId.empty()) {
            db::Rows earlier = db.query("SELECT id, text, author_uid FROM messages WHERE chat_id = ? AND client_message_id = ?",
                                        post.chatId, post.clientMessageId);
            if (earlier.step()) {
                if (!isReplay(messageFingerprint(earlier.text(2), earlier.text(1)), messageFingerprint(author, post.text)))
                    return Refusal::RequestIdReused;
                return std::make_pair(stored(earlier.integer(0)), Created{false});
            }
        }
        const std::string now = clock::nowIso();
        db::Rows ins = db.query("INSERT INTO messages (chat_id, author_uid, sent_by, text, client_message_id, created_at)"
                                " VALUES (?, ?, ?, ?, ?, ?) RETURNING id",
                                post.chatId, author, post.sentBy ? db::value(post.sentBy) : db::Value(), post.text,
                                rows::keyOrNull(post.clientMessageId), now);
        ins.step();
        const int64_t id = ins.integer(0);
        db.run("UPDATE chats SET last_message = ?, last_message_at = ? WHERE id = ?", post.text, now, post.chatId);
        return std::make_pair(stored(id), Created{true});
    });
}

}  // namespace kelvora
