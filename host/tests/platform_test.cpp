#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge.h"
#include "platform/scheme.h"
#include "platform/shell.h"
#include "tests/results.h"

using kelvora::Result;
using kelvora::results::failedWith;
using kelvora::results::succeeded;

TEST(DeliverCall, RefusesOtherPagesAndOversizedOrMalformedCallsAndRejectsUnknownCommands) {
    struct Case {
        std::string_view pageUri;
        std::string message;
        Result<void> outcome;
        bool dispatched;
    };
    const auto notFromPortal = failedWith("commands are accepted only from the portal page");
    const std::string open = R"({"command":"open_external_url","args":{"url":"whatsapp://send?phone=12345678"}})";
    const auto padded = [&](std::size_t size) {  // the same call, spaces added before its end
        return open.substr(0, open.size() - 1) + std::string(size - open.size(), ' ') + "}";
    };
    const auto largest = kelvora::platform::maxPageMessageBytes;
    const Case cases[] = {
        {"kelvora://localhost/index.html", open, succeeded, true},
        {"kelvora://localhost/index.html#/dashboard", open, succeeded, true},
        {"kelvora://localhost/index.html", padded(largest), succeeded, true},
        {"kelvora://localhost/index.html", padded(largest + 1), failedWith("command call too large"), false},
        {"kelvora://localhost/index.html", R"({"command":"read_text_file","args":{}})",
         failedWith("command read_text_file not found"), true},
        {"kelvora://localhost/index.html", "", failedWith("malformed command call"), false},
        {"kelvora://localhost", open, notFromPortal, false},
        {"kelvora://localhost.evil.com/index.html", open, notFromPortal, false},
        {"https://example.com/index.html", open, notFromPortal, false},
        {"", open, notFromPortal, false},
    };
    const kelvora::platform::UserActivation activation{true, 7};
    for (const auto& c : cases) {
        bool dispatched = false;
        std::vector<Result<void>> replies;
        const auto dispatch = [&](std::string_view command, std::string_view argsJson,
                                  const kelvora::platform::UserActivation& given, const auto& reply) {
            dispatched = true;
            if (command != "open_external_url") return false;
            EXPECT_EQ(argsJson, R"({"url":"whatsapp://send?phone=12345678"})");
            EXPECT_TRUE(given.active && given.action == 7);
            reply(Result<void>{});
            return true;
        };
        kelvora::platform::deliverCall("kelvora://localhost", c.pageUri, c.message, activation, dispatch,
                                       [&](Result<void> outcome) { replies.push_back(std::move(outcome)); });
        EXPECT_EQ(dispatched, c.dispatched) << c.pageUri << " " << c.message.size();
        ASSERT_EQ(replies.size(), 1u) << c.pageUri;
        EXPECT_EQ(replies[0], c.outcome) << c.pageUri << " " << c.message.size();
    }
}

TEST(ReadPageCall, TakesOnlyTheBridgeScriptsJsonCall) {
    using kelvora::platform::PageCall;
    using kelvora::platform::readPageCall;
    struct Case {
        std::string_view message;
        std::optional<std::pair<std::string, std::string>> call;  // command, args as JSON
    };
    const Case cases[] = {
        {R"({"command":"open_external_url","args":{"url":"whatsapp://send?phone=12345678"}})",
         {{"open_external_url", R"({"url":"whatsapp://send?phone=12345678"})"}}},
        {R"({"command":"open_external_url\u0000x","args":{}})", {{std::string("open_external_url\0x", 19), "{}"}}},
        {R"({"command":"open_external_url"})", {{"open_external_url", "null"}}},
        {R"({"command":7,"args":{}})", std::nullopt},
        {R"({"args":{}})", std::nullopt},
        {R"(["open_external_url",{}])", std::nullopt},
        {R"({"command":"open_external_url","args":)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto call = readPageCall(c.message);
        ASSERT_EQ(call.has_value(), c.call.has_value()) << c.message;
        if (!call) continue;
        EXPECT_EQ(call->command, c.call->first) << c.message;
        EXPECT_EQ(call->argsJson, c.call->second) << c.message;
    }
}

TEST(CheckSchemeRequest, ServesGetAndHeadOnlyAndRefusesOverlongPathsFirst) {
    using kelvora::platform::SchemeRequestCheck;
    struct Case {
        std::string_view method;
        std::size_t pathLength;
        SchemeRequestCheck check;
    };
    constexpr std::size_t longest = 300;
    const Case cases[] = {
        {"GET", 11, SchemeRequestCheck::serve},
        {"HEAD", 11, SchemeRequestCheck::serve},
        {"GET", longest, SchemeRequestCheck::serve},
        {"GET", longest + 1, SchemeRequestCheck::tooLong},
        {"POST", 16 << 20, SchemeRequestCheck::tooLong},
        {"POST", 11, SchemeRequestCheck::methodNotAllowed},
        {"PUT", 11, SchemeRequestCheck::methodNotAllowed},
        {"OPTIONS", 11, SchemeRequestCheck::methodNotAllowed},
        {"get", 11, SchemeRequestCheck::methodNotAllowed},
        {"", 11, SchemeRequestCheck::methodNotAllowed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvora::platform::checkSchemeRequest(c.method, c.pathLength, longest), c.check)
            << c.method << " " << c.pathLength;
    const auto refused = kelvora::platform::methodNotAllowed();
    EXPECT_EQ(refused.status, 405);
    EXPECT_NE(std::find(refused.headers.begin(), refused.headers.end(), std::pair<std::string, std::string>{"Allow", "GET, HEAD"}),
              refused.headers.end());
}

TEST(JudgePage, EndsAPagePastTheCeilingOrSilentForTheSpell) {
    using kelvora::platform::PageVerdict;
    using namespace std::chrono_literals;
    const kelvora::platform::PageLimits limits;  // the shipped host's
    EXPECT_EQ(limits.memoryCeilingMiB, 1536u);
    EXPECT_EQ(limits.unresponsiveSpell, 10s);
    constexpr std::uint64_t mib = 1024 * 1024;
    struct Case {
        std::uint64_t footprint;
        std::chrono::milliseconds silent;
        PageVerdict verdict;
    };
    const Case cases[] = {
        {300 * mib, 0ms, PageVerdict::fine},
        {1536 * mib, 0ms, PageVerdict::fine},
        {1536 * mib + 1, 0ms, PageVerdict::overCeiling},
        {4400 * mib, 20s, PageVerdict::overCeiling},
        {300 * mib, 9999ms, PageVerdict::fine},
        {300 * mib, 10s, PageVerdict::unresponsive},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvora::platform::judgePage(limits, c.footprint, c.silent), c.verdict)
            << c.footprint / mib << " MiB, silent " << c.silent.count() << " ms";
}
