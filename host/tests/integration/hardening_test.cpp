// What a hostile page cannot do to the desk through the host, checked in the
// real web view: run its process past the memory ceiling or keep it busy for
// good, start openers without the user, strand the window off the portal, make
// the host copy a huge call, print, lock the pointer or go full screen, outlive
// a host ended by a signal, use the scheme with other methods or huge paths,
// open GTK's inspector, or hand a shortened link to the opener.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <string>

#include "probe_runner.h"

namespace {

using namespace kelvora::tests;

constexpr const char* startPage = "kelvora://localhost/index.html";

class HostHardening : public HostIntegration {};

// The page's view of itself once the window shows a document again.
constexpr const char* describePage = R"JS(
return { url: location.href, title: document.title, bridge: typeof window.__KELVORA__ };
)JS";

TEST_F(HostHardening, EndsAPageThatHoldsTooMuchWithoutYieldingOrStopsAnsweringAndShowsThePortalAgain) {
    struct Case {
        const char* why;
        const char* option;  // the test build's lower limit, so the run stays short
        const char* busyPage;
    };
    const Case cases[] = {
        // The engine's own check runs on the page's main thread: it never gets a turn here.
        {"past the ceiling in one task", "--memory-ceiling=256",
         "const held = new Uint8Array(600 << 20).fill(1);\nfor (;;) {}"},
        {"silent for the whole spell", "--unresponsive-spell=2", "for (;;) {}"},
    };
    for (const auto& c : cases) {
        const auto run = runProbe(std::string(c.busyPage) + "\n//-- step on the next page\n" + describePage, "watch",
                                  json::array(), {}, {.options = {c.option}});
        if (run.timedOut) {
            ADD_FAILURE() << c.why << ": the busy page was never ended\n" << run.output;
            continue;
        }
        EXPECT_EQ(run.result, json({{"url", startPage}, {"title", "بوابة الطبيب والسكرتيرة - Kelvora"}, {"bridge", "object"}}))
            << c.why << "\n" << run.output;
        EXPECT_EQ(run.committed, json::array({startPage})) << c.why;
        EXPECT_EQ(run.leftBehind, 0) << c.why;
    }
}

// Helpers of the opener scripts, on the window so that every step has them.
const std::string openerHelpers = R"JS(
globalThis.settle = async (promise) => {
  try { return { resolved: (await promise) ?? null }; } catch (error) { return { rejected: error }; }
};
globalThis.open = (url) => settle(window.__KELVORA__.invoke('open_external_url', { url }));
// The user's activation lapses on its own a few seconds after the action.
globalThis.activationLapsed = () => new Promise((resolve) => {
  const look = () => (navigator.userActivation.isActive ? setTimeout(look, 50) : resolve());
  look();
});
)JS";

TEST_F(HostHardening, HandsALinkToTheOpenerOnlyOnTheUsersOwnActionAndOnlyOneEach) {
    const auto run = runProbe(openerHelpers + R"JS(
await activationLapsed();
// A page on its own, calling in a loop: nothing opens.
const withoutUser = [];
for (let i = 0; i < 10; ++i) withoutUser.push(await open('whatsapp://send?phone=1234567' + i + '0'));
window.result = { withoutUser };
//-- step
// One click, a page that tries twice: one link.
window.result.oneClick = [await open('whatsapp://send?phone=12345678'), await open('https://wa.me/12345678')];
//-- step
// The next click, within the interval between links: refused.
window.result.nextClickTooSoon = await open('whatsapp://send?phone=87654321');
return window.result;
)JS",
                              "activation", json::array(), {}, {.options = {"--opener-interval=600000"}});
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_TRUE(run.result.is_object()) << run.output;
    const json noUser = {{"rejected", "external links open only on the user's own action"}};
    EXPECT_EQ(run.result["withoutUser"], json(std::vector<json>(10, noUser)));
    EXPECT_EQ(run.result["oneClick"],
              json::array({{{"resolved", nullptr}}, {{"rejected", "one external link per user action"}}}));
    EXPECT_EQ(run.result["nextClickTooSoon"], json({{"rejected", "external links open at most once a second"}}));
    EXPECT_EQ(openerLog(), "1\nwhatsapp://send?phone=12345678\n");
}

TEST_F(HostHardening, HandsThePublicSiteToTheBrowserOnceForOneClickWhateverThePageKeepsAsking) {
    // On the user's click the page goes to the public site, then keeps setting its
    // location there every 100 ms, thirty times.
    const auto run = runProbe(R"JS(
location.href = 'https://kelvora.com/again-0';
await new Promise((resolve) => {
  let n = 0;
  const timer = setInterval(() => {
    location.href = 'https://kelvora.com/again-' + ++n;
    if (n === 30) resolve(clearInterval(timer));
  }, 100);
});
return location.href;
)JS",
                              "public-site");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.result, startPage) << run.output;
    EXPECT_EQ(openerLog(), "1\nhttps://kelvora.com/again-0\n");
}

TEST_F(HostHardening, KeepsTheWindowOnThePortal) {
    struct Case {
        const char* why;
        std::string script;
        json committed;  // the documents the window went to, in order
        std::string url;  // where the last step found itself
    };
    const std::string overlong = "/" + std::string(5000, 'a');
    const Case cases[] = {
        {"an inline document in the top frame is refused",
         "location = 'about:srcdoc';\nawait new Promise((r) => setTimeout(r));\n//-- step\n"
         "location = 'kelvora://localhost/index.html?after';\n//-- step on the next page\n" + std::string(describePage),
         json::array({"kelvora://localhost/index.html?after"}), "kelvora://localhost/index.html?after"},
        {"a malformed escape is answered like any unknown path",
         "location = '/%zz';\n//-- step on the next page\n" + std::string(describePage),
         json::array({"kelvora://localhost/%zz"}), "kelvora://localhost/%zz"},
        {"a load that fails brings the start page back",
         "location = '" + overlong + "';\n//-- step on the next page\n" + std::string(describePage),
         json::array({startPage}), startPage},
    };
    for (const auto& c : cases) {
        const auto run = runProbe(c.script, "stranded");
        EXPECT_FALSE(run.timedOut) << c.why << "\n" << run.output;
        EXPECT_EQ(run.result, json({{"url", c.url}, {"title", "بوابة الطبيب والسكرتيرة - Kelvora"}, {"bridge", "object"}}))
            << c.why << "\n" << run.output;
        EXPECT_EQ(run.committed, c.committed) << c.why;
    }
}

TEST_F(HostHardening, RefusesOversizedCallsAndLinksNoOpenerCouldTakeAsTheyStand) {
    const auto run = runProbe(openerHelpers + R"JS(
const link = 'whatsapp://send?phone=12345678?text=';
const padded = (size) => link + 'x'.repeat(size - link.length);
return {
  hugeCall: await settle(window.__KELVORA__.invoke('open_external_url', { url: padded(200 << 20) })),
  overFewKiB: await open(padded(9000)),
  otherCommand: await settle(window.__KELVORA__.invoke('read_text_file', { pad: 'y'.repeat(1 << 20) })),
  overlongLink: await open(padded(2049)),
  nul: await open(link + 'a\u0000--b'),
  lineBreak: await open(link + 'a\nb'),
};
)JS",
                              "sizes");
    ASSERT_FALSE(run.timedOut) << run.output;
    const json tooLarge = {{"rejected", "command call too large"}};
    const json unsupported = {{"rejected", "unsupported external URL"}};
    EXPECT_EQ(run.result, json({{"hugeCall", tooLarge},
                                {"overFewKiB", tooLarge},
                                {"otherCommand", tooLarge},
                                {"overlongLink", unsupported},
                                {"nul", unsupported},
                                {"lineBreak", unsupported}}))
        << run.output;
    EXPECT_EQ(openerLog(), "");
}

TEST_F(HostHardening, RefusesPrintingPointerLockFullScreenAndEveryPermission) {
    const auto run = runProbe(R"JS(
const outcome = async (promise) => { try { await promise; return 'granted'; } catch { return 'refused'; } };
const pointerLock = new Promise((resolve) => {
  document.addEventListener('pointerlockchange', () => resolve(document.pointerLockElement ? 'granted' : 'refused'));
  document.addEventListener('pointerlockerror', () => resolve('refused'));
});
document.body.requestPointerLock();
const result = {
  pointerLock: await pointerLock,
  fullScreen: await outcome(Promise.resolve().then(() => document.documentElement.requestFullscreen())),
  notifications: await Notification.requestPermission(),
};
window.print();
result.printReturned = true;
return result;
)JS",
                              "permissions");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.result, json({{"pointerLock", "refused"},
                                {"fullScreen", "refused"},
                                {"notifications", "denied"},
                                {"printReturned", true}}))
        << run.output;
    EXPECT_EQ(run.toplevels, 1) << "a print dialog is open";
}

TEST_F(HostHardening, EndsTheBusyPagesProcessWhenEndedByASignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        ProbeExtras extras;
        extras.signalAfter = "WINDOW ";
        extras.signal = signal;
        const auto run = runProbe("for (;;) {}", "signalled", json::array(), {}, extras);
        ASSERT_FALSE(run.timedOut) << signal << "\n" << run.output;
        EXPECT_EQ(run.status, 0) << signal << ": ended as on closing the window";
        EXPECT_EQ(run.leftBehind, 0) << signal << ": the busy page's process outlived the host";
    }
}

TEST_F(HostHardening, SchemeAnswersOnlyGetAndHeadAndRefusesHugePathsOutright) {
    const auto run = runProbe(R"JS(
const answer = async (path, method) => {
  try {
    const response = await fetch(path, { method });
    return { status: response.status, allow: response.headers.get('allow') };
  } catch (error) { return { failed: error.name }; }
};
return {
  get: await answer('/index.html', 'GET'),
  head: await answer('/index.html', 'HEAD'),
  post: await answer('/index.html', 'POST'),
  put: await answer('/dashboard', 'PUT'),
  delete: await answer('/index.html', 'DELETE'),
  route: await answer('/dashboard/appointments/2025-05-17', 'GET'),
  huge: await answer('/' + 'a'.repeat(16 << 20), 'GET'),
};
)JS",
                              "scheme");
    ASSERT_FALSE(run.timedOut) << run.output;
    const json served = {{"status", 200}, {"allow", nullptr}};
    const json notAllowed = {{"status", 405}, {"allow", "GET, HEAD"}};
    EXPECT_EQ(run.result, json({{"get", served},
                                {"head", served},
                                {"post", notAllowed},
                                {"put", notAllowed},
                                {"delete", notAllowed},
                                {"route", served},
                                {"huge", {{"failed", "TypeError"}}}}))
        << run.output;
}

TEST_F(HostHardening, OpensNoGtkInspectorWhateverTheEnvironmentSays) {
    const auto run = runProbe("return 'shown';", "gtk-inspector", json::array(), {{"GTK_DEBUG", "interactive"}});
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.result, "shown");
    EXPECT_EQ(run.toplevels, 1) << "a second window (GTK's inspector) is open";
}

}  // namespace
