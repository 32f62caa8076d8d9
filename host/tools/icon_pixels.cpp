// Reads the logo as rasterised at the default icon's size (a PNG) and writes the C++
// source that defines defaultIconPixels() with its 8-bit RGBA rows, top row first.
//
//   kelvora-icon-pixels <logo.png> <output.cpp>

#include <png.h>

#include <fstream>
#include <iostream>

#include "app/context.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kelvora-icon-pixels <logo.png> <output.cpp>\n";
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::cerr << "kelvora-icon-pixels: " << argv[1] << ": " << image.message << '\n';
        return 1;
    }
    using kelvora::app::defaultIconSize;
    if (image.width != defaultIconSize || image.height != defaultIconSize) {
        std::cerr << "kelvora-icon-pixels: " << argv[1] << " is " << image.width << " x " << image.height
                  << ", not " << defaultIconSize << " x " << defaultIconSize << '\n';
        png_image_free(&image);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    kelvora::app::IconPixels pixels{};
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::cerr << "kelvora-icon-pixels: " << argv[1] << ": " << image.message << '\n';
        return 1;
    }

    std::ofstream out(argv[2]);
    out << "// Generated at build time from the logo by kelvora-icon-pixels. Do not edit or commit.\n"
        << "#include \"app/context.h\"\n\nnamespace kelvora::app {\n\n"
        << "const IconPixels& defaultIconPixels() {\n    static constexpr IconPixels pixels{";
    for (std::size_t i = 0; i < pixels.size(); ++i) out << (i % 16 == 0 ? "\n        " : " ") << int(pixels[i]) << ',';
    out << "\n    };\n    return pixels;\n}\n\n}  // namespace kelvora::app\n";
    if (!out) {
        std::cerr << "kelvora-icon-pixels: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
