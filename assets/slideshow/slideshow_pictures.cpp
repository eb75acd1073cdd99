// Each picture is a function of the unit square, sampled 4x4 per pixel so
// its edges stay smooth at any size.
#include "assets/slideshow/slideshow_pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace tabrelle::pictures {

namespace {

// Turns a key and a pixel size into a wxImage with alpha. SlideShowPicture asks Find for the key's
// shape function, calls it at points inside each pixel and averages the answers into colour and
// coverage. A shape takes x and y from 0 to 1, with y growing downwards, and returns either an
// opaque colour or kNone, with channels also from 0 to 1. Nothing is cached, so each call draws
// the picture afresh.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};
Rgba C(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
// Alpha 0, so a sample that hits nothing adds nothing to the pixel's sums.
const Rgba kNone{};
using Shape = std::function<Rgba(double x, double y)>;
using Poly = std::vector<std::pair<double, double>>;

bool InRect(double x, double y, double l, double t, double r, double b) { return x >= l && x <= r && y >= t && y <= b; }
// Even-odd test: counts the edges that a ray going right from the point crosses. For the triangle
// (0.15, 0.2), (0.7, 0.5), (0.15, 0.8) and the point (0.3, 0.5), only the lower slanted edge
// counts, crossing at x = 0.7, so the point is inside.
bool InPoly(double x, double y, const Poly& p) {
    bool in = false;
    // j trails i and starts at the last vertex, which closes the outline. Comparing both ends with
    // > counts a shared vertex once and skips horizontal edges, so the division never has a zero
    // divisor.
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].second > y) != (p[j].second > y) &&
            x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
            in = !in;
    return in;
}
// A triangle pointing right with its tip at tipX, base at baseX.
bool InTriangle(double x, double y, double baseX, double tipX) {
    return InPoly(x, y, {{baseX, 0.2}, {tipX, 0.5}, {baseX, 0.8}});
}
const Rgba kBlue = C(30, 70, 160);
const Rgba kDark = C(40, 40, 48);

// The mirror image of End: passing 1 - x turns the triangle to the left, with its base at 0.85 and
// its tip at 0.3.
Rgba Begin(double x, double y) {
    if (InRect(x, y, 0.15, 0.2, 0.27, 0.8)) return kDark;
    return InTriangle(1.0 - x, y, 0.15, 0.7) ? kBlue : kNone;
}
Rgba Rewind(double x, double y) {
    // Mirrored, the two triangles have their tips at x = 0.5 and x = 0.1.
    const double m = 1.0 - x;
    return (InTriangle(m, y, 0.1, 0.5) || InTriangle(m, y, 0.5, 0.9)) ? kBlue : kNone;
}
Rgba TapeStop(double x, double y) { return InRect(x, y, 0.22, 0.22, 0.78, 0.78) ? C(190, 30, 30) : kNone; }
Rgba Pause(double x, double y) {
    return (InRect(x, y, 0.22, 0.18, 0.42, 0.82) || InRect(x, y, 0.58, 0.18, 0.78, 0.82)) ? kDark : kNone;
}
Rgba FastForward(double x, double y) {
    return (InTriangle(x, y, 0.1, 0.5) || InTriangle(x, y, 0.5, 0.9)) ? kBlue : kNone;
}
Rgba End(double x, double y) {
    if (InRect(x, y, 0.73, 0.2, 0.85, 0.8)) return kDark;
    return InTriangle(x, y, 0.15, 0.7) ? kBlue : kNone;
}
// A door with an arrow leaving it.
Rgba Quit(double x, double y) {
    // The cut-out reaches the frame's right edge, which leaves that side open for the arrow.
    if (InRect(x, y, 0.12, 0.1, 0.5, 0.9) && !InRect(x, y, 0.2, 0.18, 0.5, 0.82)) return C(120, 80, 40);
    if (InPoly(x, y, {{0.35, 0.42}, {0.62, 0.42}, {0.62, 0.28}, {0.92, 0.5}, {0.62, 0.72}, {0.62, 0.58}, {0.35, 0.58}}))
        return C(40, 150, 60);
    return kNone;
}
// A floppy disk.
Rgba Save(double x, double y) {
    // The outline, with its top right corner cut off, is tested first and so clips the shutter and
    // label below.
    if (!InPoly(x, y, {{0.1, 0.1}, {0.78, 0.1}, {0.9, 0.22}, {0.9, 0.9}, {0.1, 0.9}})) return kNone;
    if (InRect(x, y, 0.28, 0.1, 0.7, 0.36)) return InRect(x, y, 0.56, 0.15, 0.64, 0.32) ? kDark : C(210, 210, 220);
    if (InRect(x, y, 0.22, 0.52, 0.78, 0.9)) return C(250, 250, 250);
    return kBlue;
}

// Keys match exactly, including case. An unknown key gives an empty function, which
// SlideShowPicture checks before calling. A new key belongs both here and in SlideShowPictureKeys.
Shape Find(const std::string& key) {
    if (key == "Begin") return Begin;
    if (key == "Rewind") return Rewind;
    if (key == "TapeStop") return TapeStop;
    if (key == "Pause") return Pause;
    if (key == "FF") return FastForward;
    if (key == "End") return End;
    if (key == "Quit") return Quit;
    if (key == "Save") return Save;
    return nullptr;
}

}  // namespace

std::vector<std::string> SlideShowPictureKeys() {
    return {"Begin", "Rewind", "TapeStop", "Pause", "FF", "End", "Quit", "Save"};
}

wxImage SlideShowPicture(const std::string& key, int size) {
    const Shape shape = Find(key);
    if (!shape || size <= 0) return wxImage();
    wxImage image(size, size);
    // The alpha plane must exist before SetAlpha is used.
    image.InitAlpha();
    constexpr int kSamples = 4;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            Rgba sum;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of a 4x4 grid: at size 16 the first lies at 0.125
                    // / 16, about 0.0078, and none falls exactly on 0 or 1.
                    const Rgba c = shape((px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size);
                    // Weighting by alpha keeps empty samples from darkening an edge. With 4 of 16
                    // samples blue, dividing by sum.a = 4 gives back the full blue, and only the
                    // alpha drops, to 0.25, stored as 64.
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            const double a = sum.a / (kSamples * kSamples);
            auto channel = [&](double v) {
                return static_cast<unsigned char>(std::clamp(sum.a > 0 ? v / sum.a * 255.0 : 0.0, 0.0, 255.0));
            };
            image.SetRGB(px, py, channel(sum.r), channel(sum.g), channel(sum.b));
            image.SetAlpha(px, py, static_cast<unsigned char>(std::lround(a * 255)));
        }
    return image;
}

}  // namespace tabrelle::pictures
