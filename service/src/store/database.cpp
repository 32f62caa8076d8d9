#include "store/database.h"

namespace kelvora::db {

std::string numberedPlaceholders(std::string_view sqlText) {
    std::string out;
    out.reserve(sqlText.size() + 16);
    int next = 1;
    char quote = 0;
    for (const char c : sqlText) {
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(next++);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kelvora::db
