#include <gtest/gtest.h>

#include <array>

#include "app/context.h"
#include "app/navigation.h"
#include "assets/table.h"

using kelvora::assets::embeddedTable;

TEST(AppContext, HoldsTheMainWindowPolicyAndDefaultIcon) {
    const auto context = kelvora::app::buildContext(embeddedTable()).value();
    EXPECT_EQ(context.mainWindow.label, "main");
    EXPECT_EQ(context.mainWindow.title, "Kelvora");
    EXPECT_EQ(context.mainWindow.width, 800);
    EXPECT_EQ(context.mainWindow.height, 600);
    EXPECT_EQ(context.version, "0.1.0");
    EXPECT_EQ(context.origin, "kelvora://localhost");
    EXPECT_EQ(context.publicSiteOrigin, "https://kelvora.com");
    EXPECT_EQ(context.webLinkPrefix, "https://wa.me/");
    EXPECT_TRUE(context.securityPolicy.ends_with("script-src 'self'"));
}

// The window's default icon is the logo drawn at build time: transparent corners, the white
// cross in the middle, the teal ground around it.
TEST(AppContext, DefaultIconIsTheLogo) {
    const auto context = kelvora::app::buildContext(embeddedTable()).value();
    const auto pixel = [&](int x, int y) {
        const auto* p = &context.defaultIcon[(y * kelvora::app::defaultIconSize + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(31, 31)[3], 0);
    EXPECT_EQ(pixel(16, 16), (std::array<int, 4>{255, 255, 255, 255}));
    const auto ground = pixel(3, 16);
    EXPECT_EQ(ground[3], 255);
    EXPECT_GT(ground[1], ground[0] + 50) << "teal: more green than red";
    EXPECT_GT(ground[2], ground[0] + 50) << "teal: more blue than red";
}

TEST(AppContext, OriginOfKeepsSchemeAndHostOnly) {
    EXPECT_EQ(kelvora::app::originOf("https://kelvora.com/"), "https://kelvora.com");
    EXPECT_EQ(kelvora::app::originOf("https://kelvora.com:8443/a?b#c"), "https://kelvora.com:8443");
    EXPECT_EQ(kelvora::app::originOf("https://kelvora.com"), "https://kelvora.com");
    EXPECT_EQ(kelvora::app::originOf("kelvora.com"), "");
    EXPECT_EQ(kelvora::app::originOf("https://"), "");
}

TEST(JudgeNavigation, KeepsTheWindowOnThePrivateOrigin) {
    using kelvora::platform::NavigationVerdict;
    const auto context = kelvora::app::buildContext(embeddedTable()).value();
    const std::pair<std::string_view, NavigationVerdict> cases[] = {
        {"kelvora://localhost/index.html", NavigationVerdict::follow},
        {"kelvora://localhost/index.html#/dashboard", NavigationVerdict::follow},
        {"kelvora://localhost", NavigationVerdict::follow},
        {"blob:kelvora://localhost/6f1c-export", NavigationVerdict::download},
        {"about:blank", NavigationVerdict::refuse},
        {"about:srcdoc", NavigationVerdict::refuse},
        {"kelvora://localhost.evil.com/index.html", NavigationVerdict::refuse},
        {"kelvora://other/index.html", NavigationVerdict::refuse},
        {"https://kelvora.com/", NavigationVerdict::openInBrowser},
        {"https://kelvora.com", NavigationVerdict::openInBrowser},
        {"https://kelvora.com/about?x=1", NavigationVerdict::openInBrowser},
        {"https://kelvora.com.evil.com/", NavigationVerdict::refuse},
        {"http://kelvora.com/", NavigationVerdict::refuse},
        {"https://example.com/", NavigationVerdict::refuse},
        {"http://127.0.0.1:8787/api/workspace", NavigationVerdict::refuse},
        {"blob:https://example.com/1", NavigationVerdict::refuse},
        {"file:///etc/passwd", NavigationVerdict::refuse},
        {"javascript:alert(1)", NavigationVerdict::refuse},
        {"whatsapp://send?phone=12345678", NavigationVerdict::refuse},
    };
    for (const auto& [uri, verdict] : cases)
        EXPECT_EQ(kelvora::app::judgeNavigation(uri, context), verdict) << uri;
}
