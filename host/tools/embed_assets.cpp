// Build-time generator of the embedded file table: reads the UI build output,
// compresses every file with Brotli, hashes the scripts and writes one C++
// source that defines kelvora::assets::embeddedTable().
//
//   kelvora-embed <ui build folder> <output .cpp>

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/perfect_hash.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string key;
    std::vector<std::uint8_t> compressed;
    std::size_t plainSize = 0;
    std::string scriptHash;  // empty unless a script
};

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& plain) {
    std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
    if (size == 0) size = plain.size() + 1024;
    std::vector<std::uint8_t> out(size);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, plain.size(),
                               plain.data(), &size, out.data()))
        throw std::runtime_error("Brotli compression failed");
    out.resize(size);
    return out;
}

std::string scriptHashOf(const std::vector<std::uint8_t>& plain) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, plain.data(), plain.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The native bridge module is loaded first by every native call, so its hash
// leads the list; the other scripts follow in key order.
bool isBridgeModule(const std::string& key) {
    const auto name = key.substr(key.rfind('/') + 1);
    return name.rfind("core-", 0) == 0 && endsWith(name, ".js");
}

struct PerfectHash {
    std::vector<std::uint32_t> displacements;
    std::vector<std::uint16_t> slots;
};

// Hash and displace: buckets are placed largest first, each trying seeds until
// all its keys land on free slots.
PerfectHash buildPerfectHash(const std::vector<Entry>& entries) {
    const std::size_t n = entries.size();
    const std::size_t bucketCount = std::max<std::size_t>(1, (n + 1) / 2);
    std::vector<std::vector<std::size_t>> buckets(bucketCount);
    for (std::size_t i = 0; i < n; ++i)
        buckets[kelvora::assets::seededHash(entries[i].key, 0) % bucketCount].push_back(i);
    std::vector<std::size_t> order(bucketCount);
    for (std::size_t b = 0; b < bucketCount; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    PerfectHash result{std::vector<std::uint32_t>(bucketCount, 0), std::vector<std::uint16_t>(n, 0)};
    std::vector<bool> taken(n, false);
    for (const auto b : order) {
        if (buckets[b].empty()) continue;
        bool placed = false;
        for (std::uint32_t seed = 1; seed < 10'000'000 && !placed; ++seed) {
            std::vector<std::size_t> chosen;
            bool ok = true;
            for (const auto i : buckets[b]) {
                const auto slot = kelvora::assets::seededHash(entries[i].key, seed) % n;
                if (taken[slot] || std::find(chosen.begin(), chosen.end(), slot) != chosen.end()) {
                    ok = false;
                    break;
                }
                chosen.push_back(slot);
            }
            if (!ok) continue;
            for (std::size_t k = 0; k < chosen.size(); ++k) {
                taken[chosen[k]] = true;
                result.slots[chosen[k]] = static_cast<std::uint16_t>(buckets[b][k]);
            }
            result.displacements[b] = seed;
            placed = true;
        }
        if (!placed) throw std::runtime_error("no perfect hash found for the embedded table");
    }
    return result;
}

std::string cString(const std::string& text) {
    std::ostringstream out;
    out << '"';
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') out << '\\' << c;
        else if (c < 0x20 || c >= 0x7f) {
            out << '\\' << std::oct << static_cast<int>(c >> 6) << static_cast<int>((c >> 3) & 7)
                << static_cast<int>(c & 7) << std::dec;
        } else out << c;
    }
    out << '"';
    return out.str();
}

void writeSource(const fs::path& output, const std::vector<Entry>& entries, const std::vector<std::string>& hashes,
                 const PerfectHash& index) {
    std::ostringstream out;
    out << "// Generated by kelvora-embed from the UI build output. Do not edit or commit.\n";
    out << "#include \"assets/table.h\"\n\nnamespace kelvora::assets {\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out << "constexpr std::uint8_t data" << i << "[] = {";
        const auto& bytes = entries[i].compressed;
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            if (k % 24 == 0) out << "\n    ";
            out << static_cast<int>(bytes[k]) << ',';
        }
        out << "\n};\n";
    }
    out << "\nconstexpr EmbeddedFile files[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
        out << "    {" << cString(entries[i].key) << ", data" << i << ", " << entries[i].plainSize << ", "
            << cString(entries[i].scriptHash) << "},\n";
    out << "};\n\nconstexpr std::string_view scriptHashes[] = {\n";
    for (const auto& h : hashes) out << "    " << cString(h) << ",\n";
    if (hashes.empty()) out << "    \"\",\n";
    out << "};\n\n";
    // index.html has no inline script: its own list is empty.
    out << "constexpr DocumentHashes documentHashes[] = {\n    {\"/index.html\", {}},\n};\n\n";
    out << "constexpr std::uint32_t displacements[] = {";
    for (const auto d : index.displacements) out << d << ',';
    out << "};\nconstexpr std::uint16_t slots[] = {";
    for (const auto s : index.slots) out << s << ',';
    out << "};\n\n}  // namespace\n\n";
    out << "const EmbeddedTable& embeddedTable() {\n";
    out << "    static const EmbeddedTable table{files, std::span(scriptHashes, " << hashes.size()
        << "), documentHashes, displacements, slots};\n";
    out << "    return table;\n}\n\n}  // namespace kelvora::assets\n";

    // Rewrite only on change so that an unchanged UI does not relink the host.
    const auto text = out.str();
    if (fs::exists(output)) {
        const auto old = readFile(output);
        if (std::string(old.begin(), old.end()) == text) return;
    }
    fs::create_directories(output.parent_path());
    std::ofstream file(output, std::ios::binary);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + output.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kelvora-embed <ui build folder> <output .cpp>\n";
        return 2;
    }
    try {
        if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
        const fs::path root = argv[1];
        if (!fs::is_directory(root))
            throw std::runtime_error("the UI build output " + root.string() +
                                     " does not exist; build the UI first (make ui)");
        std::vector<Entry> entries;
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            if (!item.is_regular_file()) continue;
            Entry e;
            e.key = "/" + fs::relative(item.path(), root).generic_string();
            const auto plain = readFile(item.path());
            e.plainSize = plain.size();
            e.compressed = brotli(plain);
            if (endsWith(e.key, ".js")) e.scriptHash = scriptHashOf(plain);
            entries.push_back(std::move(e));
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.key == "/index.html"; }))
            throw std::runtime_error("the UI build output " + root.string() + " holds no index.html");
        if (entries.size() > 65535) throw std::runtime_error("too many files for the embedded table");

        std::vector<std::string> hashes;
        for (const auto& e : entries)
            if (!e.scriptHash.empty() && isBridgeModule(e.key)) hashes.push_back(e.scriptHash);
        for (const auto& e : entries)
            if (!e.scriptHash.empty() && !isBridgeModule(e.key)) hashes.push_back(e.scriptHash);

        writeSource(argv[2], entries, hashes, buildPerfectHash(entries));
    } catch (const std::exception& error) {
        std::cerr << "kelvora-embed: " << error.what() << '\n';
        return 1;
    }
}
