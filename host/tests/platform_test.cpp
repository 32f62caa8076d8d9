#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge.h"
#include "tests/results.h"

using kelvora::Result;
using kelvora::results::failedWith;
using kelvora::results::succeeded;

TEST(DeliverCall, RefusesOtherPagesAndMalformedCallsAndRejectsUnknownCommands) {
    using kelvora::platform::PageCall;
    struct Case {
        std::string_view pageUri;
        std::optional<PageCall> call;
        Result<void> outcome;
        bool dispatched;
    };
    const auto notFromPortal = failedWith("commands are accepted only from the portal page");
    const PageCall open{"open_external_url", R"({"url":"whatsapp://send?phone=12345678"})"};
    const Case cases[] = {
        {"kelvora://localhost/index.html", open, succeeded, true},
        {"kelvora://localhost/index.html#/dashboard", open, succeeded, true},
        {"kelvora://localhost/index.html", PageCall{"read_text_file", "{}"},
         failedWith("command read_text_file not found"), true},
        {"kelvora://localhost/index.html", std::nullopt, failedWith("malformed command call"), false},
        {"kelvora://localhost", open, notFromPortal, false},
        {"kelvora://localhost.evil.com/index.html", open, notFromPortal, false},
        {"https://example.com/index.html", open, notFromPortal, false},
        {"", open, notFromPortal, false},
    };
    for (const auto& c : cases) {
        bool dispatched = false;
        std::vector<Result<void>> replies;
        const auto dispatch = [&](std::string_view command, std::string_view argsJson, const auto& reply) {
            dispatched = true;
            if (command != "open_external_url") return false;
            EXPECT_EQ(argsJson, open.argsJson);
            reply(Result<void>{});
            return true;
        };
        kelvora::platform::deliverCall("kelvora://localhost", c.pageUri, c.call, dispatch,
                                       [&](Result<void> outcome) { replies.push_back(std::move(outcome)); });
        EXPECT_EQ(dispatched, c.dispatched) << c.pageUri;
        ASSERT_EQ(replies.size(), 1u) << c.pageUri;
        EXPECT_EQ(replies[0], c.outcome) << c.pageUri;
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
