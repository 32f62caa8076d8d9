#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <future>

#include "commands/dispatcher.h"
#include "commands/external_url.h"
#include "commands/opener.h"
#include "commands/opener_gate.h"
#include "commands/windows_quote.h"
#include "tests/results.h"

using namespace kelvora::commands;
using kelvora::Error;
using kelvora::Result;
using kelvora::results::failedWith;
using kelvora::results::succeeded;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view web = "https://wa.me/";
const std::string unsupported = "unsupported external URL";

struct UrlCase {
    std::string url;
    bool accepted;
    const char* why;
};

}  // namespace

TEST(ValidateExternalUrl, AcceptsAndRefusesByPrefixAndPhonePart) {
    const UrlCase cases[] = {
        {"whatsapp://send?phone=963912345678", true, "app link, 12 digits"},
        {"whatsapp://send?phone=1234567", false, "7 digits"},
        {"whatsapp://send?phone=12345678", true, "8 digits"},
        {"whatsapp://send?phone=123456789012345", true, "15 digits"},
        {"whatsapp://send?phone=1234567890123456", false, "16 digits"},
        {"whatsapp://send?phone=", false, "prefix alone"},
        {"whatsapp://send?phone", false, "shorter than the prefix"},
        {"whatsapp://send?phone=963912345678&text=hi", false, "& without ?"},
        {"whatsapp://send?phone=963912345678?text=hi&x=1", true, "anything after ?"},
        {"whatsapp://send?phone=?963912345678", false, "empty phone before ?"},
        {"https://wa.me/963912345678?text=%D9%85", true, "web link with query"},
        {"https://wa.me/963912345678", true, "web link"},
        {"https://wa.me/96391234567a", false, "letter in phone"},
        {"https://wa.me/+963912345678", false, "plus sign"},
        {"https://wa.me963912345678", false, "no / after host"},
        {"https://wa.me/963912345678/", false, "trailing /"},
        {"https://wa.me.evil.com/963912345678", false, "other host"},
        {"https://example.com/963912345678", false, "other host"},
        {"http://wa.me/963912345678", false, "plain http"},
        {"WHATSAPP://SEND?PHONE=963912345678", false, "capital letters"},
        {"HTTPS://WA.ME/963912345678", false, "capital web link"},
        {" whatsapp://send?phone=963912345678", false, "leading space"},
        {"whatsapp://send?phone=\xd9\xa9\xd9\xa6\xd9\xa3\xd9\xa9\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4", false,
         "Arabic-Indic digits"},
        {"file:///etc/passwd", false, "other scheme"},
        {"", false, "empty"},
        {std::string("whatsapp://send?phone=96391234\0" "5678", 35), false, "NUL in phone"},
        {std::string("whatsapp://send?phone=963912345678?text=a\0--b", 46), false, "NUL after ?"},
        {"https://wa.me/963912345678?text=a\nb", false, "line break after ?"},
        {"https://wa.me/963912345678?text=a\tb", false, "tab after ?"},
        {"https://wa.me/963912345678?text=a\x7f", false, "DEL after ?"},
        {"https://wa.me/963912345678?text=" + std::string(2048 - 32, 'x'), true, "2,048 bytes"},
        {"https://wa.me/963912345678?text=" + std::string(2048 - 31, 'x'), false, "2,049 bytes"},
        {"https://wa.me/963912345678?text=\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", true, "UTF-8 text after ?"},
    };
    for (const auto& c : cases) {
        const auto result = validateExternalUrl(c.url, web);
        if (c.accepted) EXPECT_EQ(result, succeeded) << c.why;
        else EXPECT_EQ(result, failedWith(unsupported)) << c.why;
    }
}

TEST(FormatExitStatus, WritesDecimalOrHexWhenBit31IsSet) {
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0, "exit code: 0"},
        {1, "exit code: 1"},
        {255, "exit code: 255"},
        {0x7fffffffu, "exit code: 2147483647"},
        {0x80000000u, "exit code: 0x80000000"},
        {0xc0000005u, "exit code: 0xc0000005"},
        {0xffffffffu, "exit code: 0xffffffff"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(formatExitStatus(code), text);
    EXPECT_EQ(openerExitedText(formatExitStatus(1)), "external opener exited with status: exit code: 1");
}

TEST(QuoteWindowsArgument, RoundTripsTrickyArguments) {
    const std::pair<std::wstring_view, std::wstring_view> cases[] = {
        {L"", L"\"\""},
        {L"url.dll,FileProtocolHandler", L"url.dll,FileProtocolHandler"},
        {L"https://wa.me/963912345678?text=a&b=c", L"https://wa.me/963912345678?text=a&b=c"},
        {L"two words", L"\"two words\""},
        {L"tab\there", L"\"tab\there\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"\"", L"\"\\\"\""},
        {L"C:\\path\\", L"C:\\path\\"},  // no quoting needed: backslashes stay single
        {L"C:\\my path\\", L"\"C:\\my path\\\\\""},  // trailing backslashes doubled before the closing quote
        {L"a\\\"b", L"\"a\\\\\\\"b\""},  // backslash before a quote: doubled, plus the quote's escape
        {L"x\\\\ y", L"\"x\\\\ y\""},  // backslashes not before a quote stay as they are
        {L"new\nline", L"\"new\nline\""},
        {L"\x0645\x0631\x062d\x0628\x0627 \x0628\x0643", L"\"\x0645\x0631\x062d\x0628\x0627 \x0628\x0643\""},
    };
    for (const auto& [argument, quoted] : cases) EXPECT_EQ(quoteWindowsArgument(argument), quoted);
}

TEST(QuoteWindowsArgument, BuildsACommandLineWhereTheLinkCannotAddArguments) {
    EXPECT_EQ(buildWindowsCommandLine({L"rundll32", L"url.dll,FileProtocolHandler",
                                       L"https://wa.me/963912345678?text=\" /x \""}),
              L"rundll32 url.dll,FileProtocolHandler \"https://wa.me/963912345678?text=\\\" /x \\\"\"");
}

// A throwaway opener script that records its arguments one per line.
class ProcessOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kelvora-opener-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string script(const std::string& name, const std::string& body) {
        const auto path = dir / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << '\n';
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir;
};

TEST_F(ProcessOpenerTest, PassesTheLinkAsOneArgumentWithoutAShell) {
    const auto log = (dir / "args").string();
    ProcessOpener opener(script("opener", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done"));
    const std::string link = "https://wa.me/963912345678?text=$(touch x); rm -rf \"y\" `z`";
    EXPECT_EQ(opener.open(link), succeeded);
    EXPECT_EQ(read("args"), link + "\n");
}

TEST_F(ProcessOpenerTest, ReportsANonZeroExitCode) {
    ProcessOpener opener(script("fails", "exit 1"));
    EXPECT_EQ(opener.open("whatsapp://send?phone=12345678"),
              failedWith("external opener exited with status: exit code: 1"));
}

TEST_F(ProcessOpenerTest, ReportsAProgramThatCannotStart) {
    ProcessOpener opener((dir / "missing").string());
    EXPECT_EQ(opener.open("whatsapp://send?phone=12345678"),
              failedWith("failed to open external URL: No such file or directory"));
}

namespace {

class RecordingOpener final : public Opener {
public:
    Result<void> open(std::string_view url) override {
        urls.emplace_back(url);
        return answer;
    }
    std::vector<std::string> urls;
    Result<void> answer;
};

struct Outcome {
    bool taken = false;
    bool replied = false;
    Result<void> result;
};

// Each call comes with an action of the user's own, the next one each time.
kelvora::platform::UserActivation nextAction() {
    static std::uint64_t actions = 0;
    return {true, ++actions};
}

Outcome call(const CommandDispatcher& dispatcher, std::string_view command, std::string_view args,
             kelvora::platform::UserActivation activation = nextAction()) {
    Outcome outcome;
    outcome.taken = dispatcher.dispatch(command, args, activation, [&](Result<void> result) {
        outcome.replied = true;
        outcome.result = std::move(result);
    });
    return outcome;
}

Runner inline_() {
    return [](Work work, std::function<void(Result<void>)> done) {
        done(work());
        return true;
    };
}

// A dispatcher whose gate lets a link through every time the user acts.
CommandDispatcher dispatcherFor(std::shared_ptr<Opener> opener, Runner runner = inline_()) {
    return CommandDispatcher({std::move(opener), std::move(runner), std::make_shared<OpenerGate>(std::chrono::milliseconds(0))},
                             "https://wa.me/");
}

}  // namespace

TEST(CommandDispatcher, OpensAnAcceptedLinkAndResolves) {
    auto opener = std::make_shared<RecordingOpener>();
    const auto dispatcher = dispatcherFor(opener);
    const auto outcome = call(dispatcher, "open_external_url", R"({"url":"https://wa.me/963912345678?text=x"})");
    EXPECT_TRUE(outcome.taken);
    EXPECT_TRUE(outcome.replied);
    EXPECT_EQ(outcome.result, succeeded);
    EXPECT_EQ(opener->urls, std::vector<std::string>{"https://wa.me/963912345678?text=x"});
}

TEST(CommandDispatcher, RejectsWithTheOpenersText) {
    auto opener = std::make_shared<RecordingOpener>();
    opener->answer = Error{"external opener exited with status: exit code: 1"};
    const auto dispatcher = dispatcherFor(opener);
    EXPECT_EQ(call(dispatcher, "open_external_url", R"({"url":"whatsapp://send?phone=12345678"})").result,
              opener->answer);
}

TEST(CommandDispatcher, RefusesBadArgumentsWithoutStartingAnything) {
    auto opener = std::make_shared<RecordingOpener>();
    const auto dispatcher = dispatcherFor(opener);
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"url":"https://example.com/963912345678"})", "unsupported external URL"},
        {R"({})", "invalid arguments for command open_external_url: `url` is missing"},
        {R"(null)", "invalid arguments for command open_external_url: `url` is missing"},
        {R"({"link":"whatsapp://send?phone=12345678"})",
         "invalid arguments for command open_external_url: `url` is missing"},
        {R"({"url":963912345678})", "invalid arguments for command open_external_url: `url` must be text"},
        {R"({"url":null})", "invalid arguments for command open_external_url: `url` must be text"},
        {R"({"url":["whatsapp://send?phone=12345678"]})",
         "invalid arguments for command open_external_url: `url` must be text"},
    };
    for (const auto& [args, text] : cases) {
        const auto outcome = call(dispatcher, "open_external_url", args);
        EXPECT_TRUE(outcome.replied) << args;
        EXPECT_EQ(outcome.result, failedWith(std::string(text))) << args;
    }
    EXPECT_TRUE(opener->urls.empty());
}

TEST(CommandDispatcher, LeavesOtherCommandsUntouched) {
    auto opener = std::make_shared<RecordingOpener>();
    const auto dispatcher = dispatcherFor(opener);
    for (const auto* name : {"open_url", "OPEN_EXTERNAL_URL", "", "open_external_url "}) {
        const auto outcome = call(dispatcher, name, R"({"url":"whatsapp://send?phone=12345678"})");
        EXPECT_FALSE(outcome.taken) << name;
        EXPECT_FALSE(outcome.replied) << name;
    }
    EXPECT_TRUE(opener->urls.empty());
}

TEST(CommandDispatcher, WaitsForTheOpenerOffTheCallingThreadAndOpensOneLinkAtATime) {
    // An opener that only ends when the test lets it: dispatch must return first.
    class BlockedOpener final : public Opener {
    public:
        Result<void> open(std::string_view) override {
            release.get_future().wait();
            return {};
        }
        std::promise<void> release;
    };
    auto opener = std::make_shared<BlockedOpener>();
    const auto dispatcher = dispatcherFor(opener, oneAtATimeRunner());
    const auto link = R"({"url":"whatsapp://send?phone=12345678"})";
    std::promise<Result<void>> settled;
    const bool taken = dispatcher.dispatch("open_external_url", link, nextAction(),
                                           [&](Result<void> result) { settled.set_value(std::move(result)); });
    EXPECT_TRUE(taken);
    auto result = settled.get_future();
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // While the first opener runs, another link is refused at once.
    EXPECT_EQ(call(dispatcher, "open_external_url", link).result, failedWith(std::string(openerBusyText)));
    opener->release.set_value();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), succeeded);
}

TEST(CommandDispatcher, OpensOnlyOnTheUsersOwnActionOnceEachAndAtMostOnceASecond) {
    using std::chrono::milliseconds;
    using Activation = kelvora::platform::UserActivation;
    auto opener = std::make_shared<RecordingOpener>();
    auto now = std::chrono::steady_clock::time_point{};
    const CommandDispatcher dispatcher(
        {opener, inline_(), std::make_shared<OpenerGate>(OpenerGate::interval, [&] { return now; })}, "https://wa.me/");
    const auto app = R"({"url":"whatsapp://send?phone=12345678"})";
    const auto web = R"({"url":"https://wa.me/12345678"})";
    struct Case {
        const char* why;
        milliseconds later;  // since the case before
        const char* args;
        Activation activation;
        bool opens;  // the opener succeeds
        Result<void> outcome;
    };
    const auto failed = failedWith("external opener exited with status: exit code: 1");
    const Case cases[] = {
        {"no activation at all", milliseconds(0), app, {false, 0}, true, failedWith(std::string(noUserActionText))},
        {"the user's click", milliseconds(0), app, {true, 1}, true, succeeded},
        {"the same click again", milliseconds(0), app, {true, 1}, true, failedWith(std::string(actionSpentText))},
        {"a new click too soon", milliseconds(999), app, {true, 2}, true, failedWith(std::string(tooSoonText))},
        {"that click a moment later", milliseconds(1), app, {true, 2}, true, succeeded},
        {"a click whose application link fails", milliseconds(1000), app, {true, 3}, false, failed},
        {"its web link right after", milliseconds(0), web, {true, 3}, true, succeeded},
        {"a click whose two links fail", milliseconds(1000), app, {true, 4}, false, failed},
        {"", milliseconds(0), web, {true, 4}, false, failed},
        {"and a third attempt", milliseconds(0), web, {true, 4}, true, failedWith(std::string(actionSpentText))},
        {"a refused link spends nothing", milliseconds(0), R"({"url":"https://example.com/12345678"})", {true, 5}, true,
         failedWith("unsupported external URL")},
        {"", milliseconds(0), app, {true, 5}, true, succeeded},
        {"inactive, though a new action", milliseconds(5000), app, {false, 6}, true,
         failedWith(std::string(noUserActionText))},
    };
    std::size_t started = 0;
    for (const auto& c : cases) {
        now += c.later;
        opener->answer = c.opens ? Result<void>{} : failed;
        EXPECT_EQ(call(dispatcher, "open_external_url", c.args, c.activation).result, c.outcome) << c.why;
        const bool ran = c.outcome == succeeded || c.outcome == failed;
        EXPECT_EQ(opener->urls.size(), started + (ran ? 1 : 0)) << c.why;
        started = opener->urls.size();
    }
}

TEST(LinkOpening, HandsNoLinkWithAControlCharacterOrTooLongToTheOpener) {
    auto opener = std::make_shared<RecordingOpener>();
    const LinkOpening opening{opener, inline_(), std::make_shared<OpenerGate>(std::chrono::milliseconds(0))};
    std::uint64_t action = 0;
    for (const auto& link : {std::string("https://kelvora.com/a\0b", 22), std::string("https://kelvora.com/a\nb"),
                             "https://kelvora.com/" + std::string(2048, 'a')}) {
        Result<void> outcome;
        opening.open(link, {true, ++action}, [&](Result<void> result) { outcome = std::move(result); });
        EXPECT_EQ(outcome, failedWith(unsupported)) << link.size();
    }
    EXPECT_TRUE(opener->urls.empty());
}
