// Large answers compressed for clients that accept it, small ones and files that are packed
// already sent as they are.
#include <zlib.h>
#ifdef KELVORA_WITH_BROTLI
#include <brotli/decode.h>
#endif

#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "domain/clock.h"
#include "http/compression.h"
#include "test_support.h"

namespace kelvora::testing {
namespace {

using compression::Encoding;

#ifdef KELVORA_WITH_BROTLI
constexpr Encoding kBest = Encoding::Brotli;
#else
constexpr Encoding kBest = Encoding::Gzip;
#endif

TEST(Compression, ChoosesTheCodingTheClientAccepts) {
    const struct {
        const char* acceptEncoding;
        Encoding expected;
    } cases[] = {
        {"", Encoding::Identity},
        {"identity", Encoding::Identity},
        {"deflate", Encoding::Identity},
        {"brotli, gzipped", Encoding::Identity},
        {"gzip", Encoding::Gzip},
        {"GZip", Encoding::Gzip},
        {"x-gzip", Encoding::Gzip},
        {"gzip;q=0.5", Encoding::Gzip},
        {"gzip;q=0", Encoding::Identity},
        {"gzip; q=0.000, deflate", Encoding::Identity},
        {"gzip, deflate, br", kBest},
        {"br", kBest == Encoding::Brotli ? Encoding::Brotli : Encoding::Identity},
        {"br;q=0, gzip", Encoding::Gzip},
        {"*", kBest},
        {"*;q=0", Encoding::Identity},
        {"br;q=0, *", Encoding::Gzip},
        {"gzip;q=0, *", kBest == Encoding::Brotli ? Encoding::Brotli : Encoding::Identity},
    };
    for (const auto& c : cases) EXPECT_EQ(compression::preferred(c.acceptEncoding), c.expected) << c.acceptEncoding;
}

TEST(Compression, KnowsWhichBodiesAreText) {
    for (const char* type : {"application/json; charset=utf-8", "application/json", "text/html; charset=utf-8",
                             "text/css", "text/javascript; charset=utf-8", "image/svg+xml"})
        EXPECT_TRUE(compression::compressible(type)) << type;
    for (const char* type : {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "image/png",
                             "application/octet-stream", "", "text/"})
        EXPECT_FALSE(compression::compressible(type)) << type;
}

std::string gunzip(const std::string& packed) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 31), Z_OK);
    std::string out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    EXPECT_EQ(status, Z_STREAM_END);
    return out;
}

std::string decode(const std::string& encoding, const std::string& packed) {
    if (encoding == "gzip") return gunzip(packed);
#ifdef KELVORA_WITH_BROTLI
    if (encoding == "br") {
        BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        std::string out;
        size_t inLeft = packed.size();
        auto in = reinterpret_cast<const uint8_t*>(packed.data());
        BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
        while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            uint8_t buffer[16384];
            uint8_t* next = buffer;
            size_t outLeft = sizeof buffer;
            result = BrotliDecoderDecompressStream(state, &inLeft, &in, &outLeft, &next, nullptr);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - outLeft);
        }
        BrotliDecoderDestroyInstance(state);
        EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
        return out;
    }
#endif
    ADD_FAILURE() << "unexpected coding " << encoding;
    return {};
}

// A header of a raw answer, by name in any case; empty when absent.
std::string headerOf(const RawAnswer& a, const std::string& name) {
    std::string lower = a.head, wanted = "\r\n" + name + ":";
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : wanted) c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find(wanted);
    if (at == std::string::npos) return {};
    const size_t begin = at + wanted.size(), end = a.head.find("\r\n", begin);
    std::string value = a.head.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

// Asks for a portal file until it comes compressed (false when it has not within the minute): the
// service compresses its portal files on a thread of their own once it has started, and answers
// them as they are until then.
bool comesCompressed(const std::function<RawAnswer()>& ask) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (!headerOf(ask(), "Content-Encoding").empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class CompressedAnswers : public ServiceTest {
protected:
    RawAnswer get(const std::string& path, const std::string& headers) {
        RawConnection c = raw();
        EXPECT_TRUE(c.send(head("GET " + path, headers)));
        auto a = c.answer();
        EXPECT_TRUE(a.has_value()) << path;
        return a.value_or(RawAnswer{});
    }
};

TEST_F(CompressedAnswers, LargeAnswersComeCompressedWhenAskedAndDecodeToTheSameJson) {
    const std::string auth = "Authorization: Bearer " + doctorToken() + "\r\n";
    const RawAnswer plain = get("/api/portal/workspace", auth);
    ASSERT_EQ(plain.status, 200);
    ASSERT_GE(plain.body.size(), compression::kCompressFrom);  // the demo's Workspace is large enough
    EXPECT_EQ(headerOf(plain, "Content-Encoding"), "");
    EXPECT_NE(headerOf(plain, "Vary").find("Accept-Encoding"), std::string::npos);  // it would differ if asked
    const struct {
        const char* acceptEncoding;
        std::string expected;  // Content-Encoding, empty for none
    } cases[] = {
        {"gzip", "gzip"},
        {"gzip, deflate, br", std::string(compression::name(kBest))},
        {"br;q=0, gzip", "gzip"},
        {"identity", ""},
        {"gzip;q=0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acceptEncoding);
        const RawAnswer a = get("/api/portal/workspace", auth + "Accept-Encoding: " + c.acceptEncoding + "\r\n");
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(headerOf(a, "Content-Encoding"), c.expected);
        const std::string vary = headerOf(a, "Vary");
        EXPECT_NE(vary.find("Origin"), std::string::npos) << vary;
        EXPECT_NE(vary.find("Accept-Encoding"), std::string::npos) << vary;
        EXPECT_EQ(headerOf(a, "Content-Type"), "application/json; charset=utf-8");
        if (c.expected.empty()) {
            EXPECT_EQ(a.body, plain.body);
        } else {
            EXPECT_LT(a.body.size(), plain.body.size() / 4);
            EXPECT_EQ(decode(c.expected, a.body), plain.body);
        }
    }
}

TEST_F(CompressedAnswers, SmallAnswersAndSpreadsheetsStayAsTheyAre) {
    const std::string token = doctorToken();
    const std::string accept = "Accept-Encoding: gzip, deflate, br\r\n";
    const std::string auth = "Authorization: Bearer " + token + "\r\n";
    const struct {
        std::string path;
        bool signedIn;
    } small[] = {{"/api/auth/google/config", false}, {"/api/secretaries", true}, {"/api/nothing-here", true},
                 {"/api/portal/workspace", false} /* refused: 401 */};
    for (const auto& c : small) {
        SCOPED_TRACE(c.path);
        const RawAnswer a = get(c.path, c.signedIn ? accept + auth : accept);
        EXPECT_LT(a.body.size(), compression::kCompressFrom);
        EXPECT_EQ(headerOf(a, "Content-Encoding"), "");
        EXPECT_TRUE(a.json.is_object()) << a.body;
    }
    const std::string today = clock::todayInClinic();
    const std::string path = "/api/portal/export?dateFrom=" + clock::addDays(today, -7) + "&dateTo=" + clock::addDays(today, 7);
    const RawAnswer asked = get(path, auth + accept);
    const RawAnswer plain = get(path, auth);
    ASSERT_EQ(asked.status, 200);
    EXPECT_EQ(headerOf(asked, "Content-Encoding"), "");
    EXPECT_EQ(asked.body.substr(0, 2), "PK");
    EXPECT_EQ(asked.body.size(), plain.body.size());  // the same sheet (its zip stamps the time: not compared byte by byte)
}

TEST_F(CompressedAnswers, PortalFilesDecodeToThemselves) {
    const auto ui = dir / "ui";
    std::filesystem::create_directories(ui / "assets");
    std::string page = "<!doctype html><title>x</title>";
    while (page.size() < 3 * compression::kCompressFrom) page += "<p>بوابة العيادة</p>\n";
    std::ofstream(ui / "index.html") << page;
    std::ofstream(ui / "assets" / "small.js") << "console.log(1);\n";
    config.uiDir = ui.string();
    ASSERT_TRUE(comesCompressed([&] { return get("/", "Accept-Encoding: gzip\r\n"); }));
    for (const auto& [path, content] : {std::pair<std::string, std::string>{"/", page}, {"/assets/small.js", "console.log(1);\n"}}) {
        for (const char* accept : {"", "gzip", "gzip, deflate, br"}) {
            SCOPED_TRACE(path + " " + accept);
            const RawAnswer a = get(path, *accept ? std::string("Accept-Encoding: ") + accept + "\r\n" : "");
            ASSERT_EQ(a.status, 200);
            const std::string encoding = headerOf(a, "Content-Encoding");
            if (!*accept) {
                EXPECT_EQ(encoding, "");
            } else if (content.size() >= compression::kCompressFrom) {
                EXPECT_NE(encoding, "");
            }
            if (encoding.empty()) {
                EXPECT_EQ(a.body, content);
            } else {
                EXPECT_EQ(decode(encoding, a.body), content);
                EXPECT_NE(headerOf(a, "Vary").find("Accept-Encoding"), std::string::npos);
            }
        }
    }
}

// The portal's files: a bundle large enough to be stored compressed.
class PortalFiles : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        const auto ui = dir / "ui";
        std::filesystem::create_directories(ui / "assets");
        while (bundle.size() < 64 * 1024) bundle += "export function f" + std::to_string(bundle.size()) + "() { return 1; }\n";
        std::ofstream(ui / "index.html") << "<!doctype html><title>portal</title>";
        std::ofstream(ui / "assets" / "index-abc.js") << bundle;
        config.uiDir = ui.string();
    }
    RawAnswer get(const std::string& path, const std::string& extra = "", const std::string& method = "GET") {
        RawConnection c = raw();
        EXPECT_TRUE(c.send(head(method + " " + path, extra)));
        auto a = c.answer();
        EXPECT_TRUE(a.has_value()) << path;
        return a.value_or(RawAnswer{});
    }
    std::string bundle;
};

TEST_F(PortalFiles, RangesAreIgnoredAndEveryAnswerIsWhole) {
    std::string ranges = "bytes=0-0";
    for (int i = 1; i < 1000; ++i) ranges += "," + std::to_string(i) + "-" + std::to_string(i + 100);
    const RawAnswer whole = get("/assets/index-abc.js", "Range: " + ranges + "\r\n");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(headerOf(whole, "Content-Range"), "");
    EXPECT_EQ(whole.body, bundle);
    // A HEAD has no body to read: its head alone, up to the connection's close.
    RawConnection c = raw();
    ASSERT_TRUE(c.send(head("HEAD /assets/index-abc.js", "Range: " + ranges + "\r\nConnection: close\r\n")));
    RawAnswer headOnly;
    headOnly.head = c.receiveAll();
    headOnly.head = "\r\n" + headOnly.head.substr(0, headOnly.head.find("\r\n\r\n"));
    EXPECT_NE(headOnly.head.find("HTTP/1.1 200"), std::string::npos) << headOnly.head;
    EXPECT_EQ(headerOf(headOnly, "Content-Range"), "");
    EXPECT_EQ(headerOf(headOnly, "Content-Length"), std::to_string(bundle.size()));
    const std::string token = doctorToken();
    const RawAnswer workspace =
        get("/api/portal/workspace", "Authorization: Bearer " + token + "\r\nRange: bytes=0-10\r\n");
    EXPECT_EQ(workspace.status, 200);
    EXPECT_FALSE(workspace.json.is_discarded()) << "a cut JSON body";
    EXPECT_TRUE(workspace.json.contains("data"));
}

TEST_F(PortalFiles, FilesAreStoredCompressedOnceAndServedInTheFormTheClientAccepts) {
    const struct {
        std::string accept;
        std::string encoding;
    } cases[] = {
        {"", ""},
        {"identity", ""},
        {"gzip;q=0", ""},
        {"gzip", "gzip"},
        {"gzip, br;q=0", "gzip"},
#ifdef KELVORA_WITH_BROTLI
        {"gzip, deflate, br", "br"},
        {"*", "br"},
#endif
    };
    ASSERT_TRUE(comesCompressed([&] { return get("/assets/index-abc.js", "Accept-Encoding: gzip\r\n"); }));
    std::set<std::string> tags;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accept);
        const std::string accept = c.accept.empty() ? "" : "Accept-Encoding: " + c.accept + "\r\n";
        const RawAnswer a = get("/assets/index-abc.js", accept);
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(headerOf(a, "Content-Encoding"), c.encoding);
        EXPECT_EQ(headerOf(a, "Vary"), "Accept-Encoding");
        EXPECT_EQ(headerOf(a, "Cache-Control"), "public, max-age=31536000, immutable");
        EXPECT_EQ(c.encoding.empty() ? a.body : decode(c.encoding, a.body), bundle);
        const std::string tag = headerOf(a, "ETag");
        ASSERT_FALSE(tag.empty());
        tags.insert(c.encoding + " " + tag);
        // The same stored form again: the same bytes, and its tag makes the client's copy good.
        EXPECT_EQ(get("/assets/index-abc.js", accept).body, a.body);
        const RawAnswer again = get("/assets/index-abc.js", accept + "If-None-Match: " + tag + "\r\n");
        EXPECT_EQ(again.status, 304);
        EXPECT_EQ(headerOf(again, "ETag"), tag);
    }
    // One tag per stored form, never one tag for two forms.
    std::set<std::string> forms, distinctTags;
    for (const auto& entry : tags) {
        forms.insert(entry.substr(0, entry.find(' ')));
        distinctTags.insert(entry.substr(entry.find(' ') + 1));
    }
    EXPECT_EQ(forms.size(), distinctTags.size());
    EXPECT_EQ(headerOf(get("/"), "Cache-Control"), "no-cache");
}

TEST_F(PortalFiles, ABundleNotCompressedYetIsAnsweredAsItIsWithoutHoldingUpOtherRequests) {
    KELVORA_IN_PROCESS_ONLY("the HTTP library's threads have no command-line flag");
    config.connections.threads = 1;  // every connection on the one thread of the HTTP library
    const std::string gzip = "Accept-Encoding: gzip, deflate, br\r\n";
    ASSERT_TRUE(comesCompressed([&] { return get("/assets/index-abc.js", gzip); }));
    // A new build of the bundle: its next request is the first of a file not compressed yet.
    std::string rebuilt;
    while (rebuilt.size() < 512 * 1024) rebuilt += "export const v" + std::to_string(rebuilt.size()) + " = 2;\n";
    std::ofstream(dir / "ui" / "assets" / "index-abc.js", std::ios::trunc) << rebuilt;

    RawConnection bundleClient = raw();
    RawConnection apiClient = raw();
    ASSERT_TRUE(bundleClient.send(head("GET /assets/index-abc.js", gzip)));
    ASSERT_TRUE(apiClient.send(head("GET /api/auth/google/config")));
    const auto small = apiClient.answer();
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->status, 200);
    // The bundle was answered at once as it is, not compressed first on the connections' thread.
    const auto first = bundleClient.answer();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(headerOf(*first, "Content-Encoding"), "");
    EXPECT_EQ(headerOf(*first, "Vary"), "Accept-Encoding");
    EXPECT_EQ(first->body, rebuilt);
    // Compressed apart, it comes compressed from then on, under a tag of its own.
    ASSERT_TRUE(comesCompressed([&] { return get("/assets/index-abc.js", gzip); }));
    const RawAnswer packed = get("/assets/index-abc.js", gzip);
    EXPECT_EQ(decode(headerOf(packed, "Content-Encoding"), packed.body), rebuilt);
    EXPECT_NE(headerOf(packed, "ETag"), headerOf(*first, "ETag"));
    EXPECT_EQ(get("/assets/index-abc.js").head.find("Content-Encoding"), std::string::npos);
    EXPECT_EQ(headerOf(get("/assets/index-abc.js"), "ETag"), headerOf(*first, "ETag"));
}

}  // namespace
}  // namespace kelvora::testing
