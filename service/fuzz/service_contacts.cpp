// Phones and e-mail addresses as any bytes: the rules must never crash; a phone key holds
// digits only and is the same for the national and the international form of a number; an
// accepted e-mail address has one '@', no space or control, and keeps its key when re-keyed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "domain/rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace rules = kelvora::rules;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string digits = rules::phoneDigits(text);
    const std::string key = rules::phoneKey(text);
    for (const char c : key)
        if (c < '0' || c > '9') std::abort();
    if (key.size() > digits.size()) std::abort();
    if (rules::isPhone(text) && (digits.size() < 6 || digits.size() > 15)) std::abort();
    // A national number and the same number with the country's calling code share one key.
    if (rules::isPhone(text) && digits[0] == '0' && digits.rfind("00", 0) != 0 &&
        rules::phoneKey("+963" + digits.substr(1)) != key)
        std::abort();

    if (rules::isEmail(text)) {
        const std::string email = rules::emailKey(text);
        if (email.find('@') == std::string::npos || email.find('@') != email.rfind('@')) std::abort();
        for (const char c : email)
            if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) std::abort();
        if (rules::emailKey(email) != email || !rules::isEmail(email)) std::abort();
    }
    return 0;
}
