// Draws the provider's pictures and writes them, as whole BMP and GIF
// files, into a C++ source that embeds them.
#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Computes each picture pixel by pixel, packs it into a complete image file in memory, and prints
// the bytes as C++ arrays with a lookup function. Scene supplies true colours to Bmp, while Banner
// and Badge hand Gif a small palette and a function that picks an index for each pixel. main
// builds the whole picture list before it opens the output, then walks that list twice: once for
// the arrays and once for the table that refers to them. Both walks must number the pictures in
// the same order.
struct Rgb {
    std::uint8_t r, g, b;
};

// A small scene: a sky-to-sea gradient, stacked panels and a sun, the
// browser's look. variant changes the colours a little (the "wL" pictures).
Rgb Scene(int x, int y, int w, int h, int variant) {
    // Fractions of the width and height, from 0 up to but not including 1, so one layout serves
    // 480x400 and 250x200 alike.
    const double fx = double(x) / w, fy = double(y) / h;
    // Runs from (20, 60, 240) in the top row towards (80, 160, 140) at the bottom, so no channel
    // leaves the byte range.
    Rgb c{std::uint8_t(20 + 60 * fy), std::uint8_t(60 + 100 * fy), std::uint8_t(140 + 100 * (1 - fy))};
    // three panels, like the panel column
    for (int i = 0; i < 3; ++i) {
        // Tops fall at 0.18, 0.42 and 0.66; with a height of 0.18 that leaves a gap of 0.06
        // between panels.
        const double left = 0.08, top = 0.18 + i * 0.24;
        if (fx > left && fx < left + 0.22 && fy > top && fy < top + 0.18) {
            // The two margins differ so the border looks even: at 480x400 both 0.01 of the width
            // and 0.012 of the height are 4.8 pixels.
            const bool edge = fx < left + 0.01 || fx > left + 0.21 || fy < top + 0.012 || fy > top + 0.168;
            c = edge ? Rgb{240, 240, 250} : Rgb{std::uint8_t(200 - 30 * i), std::uint8_t(220 - 20 * i), 255};
        }
    }
    // the page pane
    if (fx > 0.36 && fx < 0.92 && fy > 0.18 && fy < 0.82) c = Rgb{250, 250, 245};
    // The offsets are scaled back to pixels before they are compared, which keeps the sun round in
    // a picture that is not square. At 480x400 its radius is 0.17 * 400 = 68 pixels.
    const double dx = fx - 0.64, dy = fy - 0.5;
    if (dx * dx * w * w + dy * dy * h * h < std::pow(0.17 * std::min(w, h), 2))
        c = variant ? Rgb{230, 90, 40} : Rgb{250, 190, 40};
    return c;
}

std::vector<std::uint8_t> Bmp(int w, int h, int variant) {
    // BMP rows are padded to a multiple of four bytes: a width of 250 needs 750 bytes and takes
    // 752, while 480 needs 1440 and takes no padding.
    const int stride = (w * 3 + 3) & ~3;
    // The 54 bytes are the 14-byte file header and the 40-byte info header ahead of the pixels.
    const std::uint32_t imageSize = std::uint32_t(stride) * h, fileSize = 54 + imageSize;
    // Starting from zeros covers the row padding and the header fields not set below, among them
    // compression, where 0 means plain RGB.
    std::vector<std::uint8_t> f(fileSize, 0);
    // Both helpers write the low byte first, as BMP requires, whatever the byte order of the
    // machine.
    auto put16 = [&](std::size_t at, std::uint16_t v) { f[at] = v & 255; f[at + 1] = v >> 8; };
    auto put32 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) f[at + i] = (v >> (8 * i)) & 255; };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, fileSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    // A positive height declares the rows as stored from the bottom up, which the row address
    // below must match.
    put32(22, std::uint32_t(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    // Pixels per metre, about 96 to the inch.
    put32(38, 3780);
    put32(42, 3780);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = &f[54 + std::size_t(h - 1 - y) * stride];  // bottom-up
        for (int x = 0; x < w; ++x) {
            const Rgb c = Scene(x, y, w, h, variant);
            // BMP stores blue first.
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
    return f;
}

// giflib's output callback: it appends to the vector that EGifOpen was given as user data.
// Returning n reports every byte as written; a smaller number would count as a write error.
int Collect(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// A GIF of palette indices from pick(x, y).
template <typename Pick>
std::vector<std::uint8_t> Gif(int w, int h, const std::vector<Rgb>& palette, Pick pick) {
    std::vector<std::uint8_t> out;
    int err = 0;
    // out receives bytes until the file is closed, so it must outlive gif.
    GifFileType* gif = EGifOpen(&out, &Collect, &err);
    // The colour map has the full 256 entries to suit 8-bit pixels, with unused ones black. A
    // palette longer than 256 would overrun it.
    std::vector<GifColorType> colors(256, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size(); ++i) colors[i] = {palette[i].r, palette[i].g, palette[i].b};
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    // Chooses GIF89a, and has to come before the screen descriptor because the version is written
    // with it.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, 8, 0, map);
    // The null map makes the image use the screen's global colours.
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    std::vector<GifPixelType> line(w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) line[x] = pick(x, y);
        EGifPutLine(gif, line.data(), w);
    }
    // Closing writes the end of the GIF, so out is complete only after this call.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

// Palette indices are 0 dark blue, 1 near white, 2 red and 3 mid blue.
std::vector<std::uint8_t> Banner() {
    const std::vector<Rgb> pal = {{30, 60, 140}, {250, 250, 250}, {220, 40, 40}, {60, 110, 200}};
    return Gif(242, 58, pal, [](int x, int y) -> GifPixelType {
        // a framed bar with a crossed-out window on the left
        if (y < 2 || y > 55 || x < 2 || x > 239) return 1;
        if (x > 10 && x < 54 && y > 9 && y < 49) {
            // One diagonal starts at the window's top left corner and the other at its bottom
            // left, each five pixels wide along a row. They are tested before the title strip and
            // so cross over it.
            const bool cross = std::abs((x - 10) - (y - 9)) < 3 || std::abs((x - 10) - (48 - y)) < 3;
            if (cross) return 2;
            return y < 17 ? 3 : 1;
        }
        // Integer division makes squares of six pixels, and the parity of the sum alternates them.
        return ((x / 6 + y / 6) % 2) ? 0 : 3;
    });
}

// A disc of radius 17 in the given colour with a pale centre of radius 7. Comparing squared
// distances avoids a square root. The corners are plain white, not transparent.
std::vector<std::uint8_t> Badge(Rgb colour) {
    const std::vector<Rgb> pal = {{255, 255, 255}, colour, {250, 250, 250}};
    return Gif(36, 36, pal, [](int x, int y) -> GifPixelType {
        const int dx = x - 18, dy = y - 18;
        const int d2 = dx * dx + dy * dy;
        if (d2 > 17 * 17) return 0;
        if (d2 < 7 * 7) return 2;
        return 1;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    struct Pic {
        const char* name;
        const char* format;
        int w, h;
        std::vector<std::uint8_t> data;
    };
    const Pic pics[] = {
        {"About", "BMP", 480, 400, Bmp(480, 400, 0)},       {"Splash", "BMP", 250, 200, Bmp(250, 200, 0)},
        {"PopUp", "GIF", 242, 58, Banner()},                {"AboutwL", "BMP", 480, 400, Bmp(480, 400, 1)},
        {"SplashwL", "BMP", 250, 200, Bmp(250, 200, 1)},    {"PellwrightB", "GIF", 36, 36, Badge({40, 80, 200})},
        {"PellwrightR", "GIF", 36, 36, Badge({200, 40, 40})},
    };
    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    std::fprintf(out, "// Generated by make_pictures.\n#include \"assets/pictures.h\"\n\nnamespace assets {\nnamespace {\n");
    int i = 0;
    for (const auto& p : pics) {
        std::fprintf(out, "const unsigned char k%d[] = {", i++);
        // Breaks the line before bytes 0, 24, 48 and so on.
        for (std::size_t b = 0; b < p.data.size(); ++b) std::fprintf(out, "%s%u,", b % 24 ? "" : "\n", p.data[b]);
        std::fprintf(out, "};\n");
    }
    std::fprintf(out, "const EmbeddedPicture kPictures[] = {\n");
    // Starts again at 0 so that entry i names array k0, k1 and so on in the order they were
    // written.
    i = 0;
    for (const auto& p : pics)
        std::fprintf(out, "    {\"%s\", \"%s\", %d, %d, k%d, sizeof k%d},\n", p.name, p.format, p.w, p.h, i, i), ++i;
    // The unnamed namespace is closed first, so FindPicture can be linked from other sources while
    // the arrays stay private.
    std::fprintf(out, "};\n}  // namespace\n\nconst EmbeddedPicture* FindPicture(std::string_view name) {\n"
                      "    for (const auto& p : kPictures)\n        if (name == p.name) return &p;\n"
                      "    return nullptr;\n}\n\n}  // namespace assets\n");
    // Buffered output may fail only when it is flushed, so the result of closing decides the exit
    // code.
    return std::fclose(out) == 0 ? 0 : 1;
}
