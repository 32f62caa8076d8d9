#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "assets/policy.h"
#include "assets/serve.h"
#include "assets/table.h"
#include "base/buffer_pool.h"

namespace fs = std::filesystem;
using namespace kelvora::assets;

namespace {

// The fixture folder the test table was generated from, read back from disk.
std::map<std::string, std::string> fixtureFiles() {
    std::map<std::string, std::string> files;
    const fs::path root = KELVORA_FIXTURE_DIST;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::string key = "/";
        key += fs::relative(item.path(), root).generic_string();
        files[key] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
}

std::string header(const kelvora::platform::SchemeResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers)
        if (key == name) return value;
    return "<absent>";
}

// The policy source expression for a script's bytes.
std::string hashSource(const std::string& bytes);

std::string sha256Base64(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char b64[64];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return b64;
}

std::string hashSource(const std::string& bytes) {
    std::string source = "'sha256-";
    source += sha256Base64(bytes);
    source += '\'';
    return source;
}

const std::string policy = "default-src 'self'; script-src 'self'";

}  // namespace

TEST(EmbeddedTable, FindsEveryFileAndDecompressesItToTheOriginalBytes) {
    const auto& table = embeddedTable();
    const auto files = fixtureFiles();
    ASSERT_EQ(table.files.size(), files.size());
    for (const auto& [key, bytes] : files) {
        const auto* file = table.find(key);
        ASSERT_NE(file, nullptr) << key;
        EXPECT_EQ(file->key, key);
        EXPECT_EQ(decompress(*file).value(), bytes) << key;
    }
}

TEST(EmbeddedTable, MissesKeysThatAreNotStored) {
    const auto& table = embeddedTable();
    for (const auto* key : {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/assets",
                            "/../index.html", "/dashboard", "/index.html\\0"})
        EXPECT_EQ(table.find(key), nullptr) << key;
}

TEST(EmbeddedTable, ListsTheBridgeModuleHashFirstThenTheBundle) {
    const auto& table = embeddedTable();
    const auto files = fixtureFiles();
    ASSERT_EQ(table.scriptHashes.size(), 2u);
    EXPECT_EQ(table.scriptHashes[0], hashSource(files.at("/assets/core-Fx7test1.js")));
    EXPECT_EQ(table.scriptHashes[1], hashSource(files.at("/assets/index-Fx7test1.js")));
    EXPECT_TRUE(table.hashesFor("/index.html").empty());
}

TEST(EmbeddedTable, ServedBridgeModuleHashesToTheFirstListEntry) {
    const auto& table = embeddedTable();
    const auto response = serveAsset(table, policy, "/assets/core-Fx7test1.js");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(table.scriptHashes.front(), hashSource(response.body));
}

TEST(ResolveAssetPath, FollowsTheResolutionRules) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"//", "/index.html"},  // the trailing "/" goes first, then the leading one
        {"/index.html", "/index.html"},
        {"index.html", "/index.html"},
        {"/assets/core-Fx7test1.js/", "/assets/core-Fx7test1.js"},
        {"/dashboard", "/dashboard"},
        {"/dashboard/clinics/", "/dashboard/clinics"},
        {"/favicon%2Esvg", "/favicon.svg"},
        {"/assets%2Findex-Fx7test1.css", "/assets/index-Fx7test1.css"},
        {"%2Findex.html", "/index.html"},  // decoded before the leading "/" is dropped
        {"/a%20b", "/a b"},
        {"/100%", "/100%"},  // a malformed escape stays as it is
        {"/%zz", "/%zz"},
        {"/%4", "/%4"},
        {"/../index.html", "/../index.html"},
        {"/%2e%2e/%2e%2e/etc/passwd", "/../../etc/passwd"},
        {"/index.html%00.js", std::string("/index.html\0.js", 15)},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(resolveAssetPath(path), key) << "path: " << path;
}

TEST(ServeAsset, AnswersIndexForTheRootEmptyAndUnknownPaths) {
    const auto& table = embeddedTable();
    const auto index = fixtureFiles().at("/index.html");
    for (const auto* path : {"", "/", "/index.html", "/dashboard", "/dashboard/appointments", "/no-such-file.js",
                             "/../index.html", "/%2e%2e/%2e%2e/etc/passwd", "/index.html%00.js", "/assets/", "/%zz", "/%", "/a%2"}) {
        const auto response = serveAsset(table, policy, path);
        EXPECT_EQ(response.status, 200) << path;
        EXPECT_EQ(response.body, index) << path;
        EXPECT_EQ(response.contentType, "text/html; charset=utf-8") << path;
        EXPECT_NE(header(response, "Content-Security-Policy"), "<absent>") << path;
    }
}

TEST(LongestRequestPath, LeavesRoomBeyondTheLongestKeyOnly) {
    const auto& table = embeddedTable();
    std::size_t longestKey = 0;
    for (const auto& [key, content] : fixtureFiles()) longestKey = std::max(longestKey, key.size());
    const auto longest = longestRequestPath(table);
    EXPECT_GT(longest, longestKey + 64) << "room for the client's routes";
    EXPECT_LT(longest, 1024u) << "a path far longer than any name is refused before any work";
}

TEST(ServeAsset, SendsEachKindWithItsContentTypeAndThePolicyOnlyOnHtml) {
    const auto& table = embeddedTable();
    const auto files = fixtureFiles();
    const std::pair<std::string, std::string_view> cases[] = {
        {"/assets/index-Fx7test1.js", "text/javascript; charset=utf-8"},
        {"/assets/core-Fx7test1.js", "text/javascript; charset=utf-8"},
        {"/assets/index-Fx7test1.css", "text/css; charset=utf-8"},
        {"/icons.svg", "image/svg+xml"},
        {"/favicon.svg", "image/svg+xml"},
        {"/favicon.png", "image/png"},
        {"/assets/tajawal-arabic-400-normal-Fx7test1.woff2", "font/woff2"},
    };
    for (const auto& [key, type] : cases) {
        const auto response = serveAsset(table, policy, key);
        EXPECT_EQ(response.body, files.at(key)) << key;
        EXPECT_EQ(header(response, "Content-Type"), type) << key;
        EXPECT_EQ(header(response, "Content-Security-Policy"), "<absent>") << key;
    }
}

TEST(ServeAsset, CompletesScriptSrcOfTheHtmlPolicyWithTheHashList) {
    const auto& table = embeddedTable();
    const auto response = serveAsset(table, policy, "/");
    std::string expected = "default-src 'self'; script-src 'self' ";
    (expected += table.scriptHashes[0]) += ' ';
    expected += table.scriptHashes[1];
    EXPECT_EQ(header(response, "Content-Security-Policy"), expected);
}

TEST(HostPolicy, WritesTheDirectivesInOrderWithTheConfiguredOrigins) {
    const auto text = hostPolicy({"https://fonts.example", "https://files.example", "http://127.0.0.1:9"});
    EXPECT_EQ(text,
              "default-src 'self'; img-src 'self' data: https:; "
              "style-src 'self' 'unsafe-inline' https://fonts.example; "
              "font-src 'self' data: https://files.example; "
              "connect-src 'self' http://127.0.0.1:9 https: wss:; media-src 'self' blob:; script-src 'self'");
}

TEST(HostPolicy, NamesNoFontsOriginWhenTheFontsAreBundled) {
    EXPECT_EQ(hostPolicy({"", "", "http://127.0.0.1:9"}),
              "default-src 'self'; img-src 'self' data: https:; style-src 'self' 'unsafe-inline'; "
              "font-src 'self' data:; connect-src 'self' http://127.0.0.1:9 https: wss:; media-src 'self' blob:; "
              "script-src 'self'");
}

TEST(HostPolicy, CompletesOnlyTheScriptSrcDirective) {
    const std::string_view hashes[] = {"'sha256-A'", "'sha256-B'"};
    const std::string_view own[] = {"'sha256-C'"};
    EXPECT_EQ(completePolicy("script-src 'self'; default-src 'self'", hashes, own),
              "script-src 'self' 'sha256-A' 'sha256-B' 'sha256-C'; default-src 'self'");
    // A directive whose name merely contains script-src is left alone.
    EXPECT_EQ(completePolicy("worker-script-src 'none'; script-src 'self'", hashes, {}),
              "worker-script-src 'none'; script-src 'self' 'sha256-A' 'sha256-B'");
    EXPECT_EQ(completePolicy("default-src 'self'", hashes, {}),
              "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'");
}

TEST(BufferPool, HandsBackTheSmallestKeptBufferThatFitsAndKeepsOnlyTheLargest) {
    kelvora::BufferPool pool(2);
    auto large = pool.take(1 << 20);
    auto small = pool.take(4096);
    EXPECT_EQ(large.size(), 1u << 20);
    const auto* largeMemory = large.data();
    const auto* smallMemory = small.data();
    pool.giveBack(std::move(large));
    pool.giveBack(std::move(small));
    // A small answer takes the small buffer, a large one the large buffer: no new memory.
    auto again = pool.take(100);
    EXPECT_EQ(again.data(), smallMemory);
    EXPECT_EQ(again.size(), 100u);
    auto bundle = pool.take(300'000);
    EXPECT_EQ(bundle.data(), largeMemory);
    // Full, the pool keeps the larger of what it holds and what comes back.
    pool.giveBack(std::move(bundle));
    pool.giveBack(std::move(again));
    pool.giveBack(std::string(10, 'x'));
    EXPECT_EQ(pool.take(200'000).data(), largeMemory);
    EXPECT_EQ(pool.take(50).data(), smallMemory);
}
