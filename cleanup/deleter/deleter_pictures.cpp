/*
 * Paints the deleter's picture and icon pixel by pixel from fixed colours and proportions. Both
 * end in the same bin routine, which scales with the box it is given. Pixels pass through one
 * helper that clips at the image's edge and, where the image has transparency, makes them opaque.
 * The icon therefore clears its alpha first, and the bin then stands on a transparent ground.
 */
#include "cleanup/deleter/deleter_pictures.h"

#include <algorithm>
#include <cmath>

namespace deleter {
namespace {

struct Rgb {
    unsigned char r, g, b;
};

void Put(wxImage& img, int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight()) return;
    img.SetRGB(x, y, c.r, c.g, c.b);
    if (img.HasAlpha()) img.SetAlpha(x, y, 255);
}

// A bin in the box (x0, y0, w, h): a lid with a handle, a body narrowing
// towards the bottom, and ribs down its front.
void DrawBin(wxImage& img, double x0, double y0, double w, double h) {
    const Rgb edge{40, 48, 64}, body{196, 204, 216}, shade{150, 160, 176}, lid{120, 132, 150};
    const double lidTop = y0 + h * 0.10, lidBottom = y0 + h * 0.20;
    const double top = lidBottom + h * 0.02, bottom = y0 + h;
    for (int y = static_cast<int>(y0); y < static_cast<int>(bottom); ++y) {
        for (int x = static_cast<int>(x0); x < static_cast<int>(x0 + w); ++x) {
            const double fx = (x + 0.5 - x0) / w;
            if (y < lidTop) {  // the handle
                if (fx > 0.38 && fx < 0.62 && y >= y0 + h * 0.03) {
                    const bool inner = fx > 0.44 && fx < 0.56 && y >= y0 + h * 0.06;
                    if (!inner) Put(img, x, y, edge);
                }
                continue;
            }
            if (y < lidBottom) {
                Put(img, x, y, (fx < 0.03 || fx > 0.97 || y == static_cast<int>(lidTop)) ? edge : lid);
                continue;
            }
            if (y < top) continue;
            // t runs from 0 to 1 down the body, so each side moves in from 6 to 14 percent of the
            // width, 7.2 to 16.8 pixels for a bin 120 wide.
            const double t = (y - top) / (bottom - top);
            const double inset = 0.06 + 0.08 * t;
            if (fx < inset || fx > 1 - inset) continue;
            // In pixels, not a fraction, so the outline keeps its thickness at any size.
            const double ex = std::min(fx - inset, 1 - inset - fx) * w;
            // Splits the body into five strips and shades the first 12 percent of each; the
            // margins of 0.05 drop the one on the left edge, leaving four ribs.
            const bool rib = std::fmod((fx - inset) / (1 - 2 * inset) * 5, 1.0) < 0.12 && fx - inset > 0.05 &&
                             1 - inset - fx > 0.05;
            Rgb c = ex < 1.5 || bottom - y < 1.5 ? edge : (rib ? shade : body);
            Put(img, x, y, c);
        }
    }
}

}  // namespace

wxImage DrawPicture() {
    wxImage img(kPictureWidth, kPictureHeight);
    for (int y = 0; y < kPictureHeight; ++y) {
        const double t = static_cast<double>(y) / kPictureHeight;
        // t stays below 1, so the channels stay under 92, 170 and 240 and fit a byte.
        const Rgb c{static_cast<unsigned char>(32 + 60 * t), static_cast<unsigned char>(80 + 90 * t),
                    static_cast<unsigned char>(160 + 80 * t)};
        for (int x = 0; x < kPictureWidth; ++x) Put(img, x, y, c);
    }
    // A few sheets falling into the bin.
    const Rgb paper{250, 250, 240}, line{170, 170, 190};
    // Top-left corners. y / 6 slants each sheet to the right, 4 pixels by its last row.
    const int sheets[][2] = {{40, 20}, {150, 34}, {96, 8}};
    for (const auto& s : sheets)
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 20; ++x)
                Put(img, s[0] + x + y / 6, s[1] + y, (y % 5 == 4 && x > 2 && x < 17) ? line : paper);
    DrawBin(img, 50, 56, 120, 150);
    return img;
}

wxImage DrawIcon(int size) {
    wxImage img(size, size);
    img.InitAlpha();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) img.SetAlpha(x, y, 0);
    DrawBin(img, size * 0.08, 0, size * 0.84, size);
    return img;
}

}  // namespace deleter
