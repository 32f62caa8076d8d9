// Draws the program's icon at 16, 24, 32, 48, 64 and 256 pixels and writes
// them as one Windows .ico of 32-bit images, or draws one size as a PNG for
// the Linux icon theme.
//
//   kelvora-make-icon <output.ico>
//   kelvora-make-icon <output.png> <size>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include <zlib.h>

namespace {

// The mark: a rounded teal square with a white cross, BGRA, top row first.
std::vector<std::uint8_t> draw(int n) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(n) * n * 4, 0);
    const double radius = n * 0.18, half = n / 2.0, arm = n * 0.09, reach = n * 0.29;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const double dx = std::max({radius - cx, cx - (n - radius), 0.0});
            const double dy = std::max({radius - cy, cy - (n - radius), 0.0});
            const double outside = std::sqrt(dx * dx + dy * dy) - radius;
            const double alpha = std::clamp(0.5 - outside, 0.0, 1.0);
            if (alpha <= 0) continue;
            const double ax = std::abs(cx - half), ay = std::abs(cy - half);
            const bool cross = (ax <= arm && ay <= reach) || (ay <= arm && ax <= reach);
            auto* p = &pixels[(static_cast<std::size_t>(y) * n + x) * 4];
            p[0] = cross ? 255 : 134;  // B
            p[1] = cross ? 255 : 124;  // G
            p[2] = cross ? 255 : 14;  // R
            p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
        }
    }
    return pixels;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// One icon image: BITMAPINFOHEADER, bottom-up BGRA rows, then the 1-bit AND mask.
std::vector<std::uint8_t> dib(int n) {
    const auto pixels = draw(n);
    std::vector<std::uint8_t> out;
    const std::uint32_t maskRow = ((n + 31) / 32) * 4;
    put32(out, 40);
    put32(out, n);
    put32(out, n * 2);  // colour image and mask stacked
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, n * n * 4 + maskRow * n);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = n - 1; y >= 0; --y)
        out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * n * 4,
                   pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * n * 4);
    for (int y = n - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskRow, 0);
        for (int x = 0; x < n; ++x)
            if (pixels[(static_cast<std::size_t>(y) * n + x) * 4 + 3] == 0) row[x / 8] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xff);
}

void pngChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    putBig32(out, body.size());
    const auto start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    putBig32(out, crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
}

// One RGBA PNG of the mark, rows unfiltered.
std::vector<std::uint8_t> png(int n) {
    const auto bgra = draw(n);
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < n; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < n; ++x) {
            const auto* p = &bgra[(static_cast<std::size_t>(y) * n + x) * 4];
            raw.insert(raw.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    uLongf packedSize = compressBound(raw.size());
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), raw.size(), Z_BEST_COMPRESSION) != Z_OK) return {};
    packed.resize(packedSize);

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    putBig32(header, n);
    putBig32(header, n);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter, no interlace
    pngChunk(file, "IHDR", header);
    pngChunk(file, "IDAT", packed);
    pngChunk(file, "IEND", {});
    return file;
}

bool write(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out) return true;
    std::cerr << "kelvora-make-icon: cannot write " << path << '\n';
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 1024) {
            std::cerr << "kelvora-make-icon: the size must be 16 to 1024 pixels\n";
            return 2;
        }
        const auto image = png(size);
        return !image.empty() && write(argv[1], image) ? 0 : 1;
    }
    if (argc != 2) {
        std::cerr << "usage: kelvora-make-icon <output.ico>\n       kelvora-make-icon <output.png> <size>\n";
        return 2;
    }
    constexpr int sizes[] = {16, 24, 32, 48, 64, 256};
    std::vector<std::vector<std::uint8_t>> images;
    for (const int n : sizes) images.push_back(dib(n));

    std::vector<std::uint8_t> file;
    put16(file, 0);
    put16(file, 1);  // icon
    put16(file, std::size(sizes));
    std::uint32_t offset = 6 + 16 * std::size(sizes);
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        file.push_back(sizes[i] >= 256 ? 0 : sizes[i]);  // 0 means 256
        file.push_back(sizes[i] >= 256 ? 0 : sizes[i]);
        file.push_back(0);
        file.push_back(0);
        put16(file, 1);
        put16(file, 32);
        put32(file, images[i].size());
        put32(file, offset);
        offset += images[i].size();
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());

    return write(argv[1], file) ? 0 : 1;
}
