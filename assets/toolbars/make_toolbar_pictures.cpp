// Draws the toolbar pictures with wxImage and writes them, as PNG files,
// into a C++ source that embeds them. Every picture is a function of the
// unit square, sampled 4x4 per pixel so edges are smooth at both sizes.
#include <wx/anidecod.h>
#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/wfstream.h>
#include <wx/init.h>
#include <wx/palette.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Renders toolbar icons from geometric formulas and produces two outputs: an animated GIF and a
// C++ source holding PNG bytes with lookup functions. Each shape function maps a point of the unit
// square, y growing downwards, to a colour with channels from 0 to 1; Sample averages those into a
// wxImage and Draw encodes it as PNG. main registers the image handlers before anything is
// encoded, writes the GIF, then gathers the arrays and their table as text. The source file is
// opened only at the end, so an earlier failure leaves it untouched.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};
Rgba C(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
// Zero alpha marks a point outside the shape; Sample gives it no weight in the colour.
const Rgba kNone{};

using Shape = std::function<Rgba(double x, double y)>;

double Dist(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }
bool InCircle(double x, double y, double cx, double cy, double r) { return Dist(x, y, cx, cy) <= r; }
// r is the outer radius and w the thickness measured inwards, so r = 0.46 and w = 0.08 cover
// distances from 0.38 to 0.46.
bool InRing(double x, double y, double cx, double cy, double r, double w) {
    const double d = Dist(x, y, cx, cy);
    return d <= r && d >= r - w;
}
bool InRect(double x, double y, double l, double t, double r, double b) { return x >= l && x <= r && y >= t && y <= b; }
// Inside a convex or simple polygon (even-odd).
bool InPoly(double x, double y, const std::vector<std::pair<double, double>>& p) {
    // Each edge crossed to the right of the point flips the answer, so an odd count means inside.
    // j starts at the last vertex to include the closing edge, and an edge with both ends on the
    // same side of y is skipped, which also rules out dividing by zero on horizontal ones.
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].second > y) != (p[j].second > y) &&
            x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
            in = !in;
    return in;
}
// Finds the point of the segment nearest to (x, y) and compares the distance with half the width
// w. For the hand from (0.5, 0.5) to (0.5, 0.2) with w = 0.08, the point (0.53, 0.35) gives t =
// 0.5 and a distance of 0.03, within 0.04. The two ends must differ, because the squared length is
// the divisor.
bool OnSegment(double x, double y, double x1, double y1, double x2, double y2, double w) {
    const double dx = x2 - x1, dy = y2 - y1;
    double t = ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy);
    // Limiting t to the segment gives the stroke round ends instead of an endless line.
    t = std::clamp(t, 0.0, 1.0);
    return Dist(x, y, x1 + t * dx, y1 + t * dy) <= w / 2;
}

// A fat arrow pointing left (mirrored for right).
Rgba Arrow(double x, double y, bool right) {
    // Flipping x lets one outline serve both directions.
    if (right) x = 1 - x;
    const std::vector<std::pair<double, double>> p = {{0.08, 0.5}, {0.5, 0.1}, {0.5, 0.32}, {0.92, 0.32},
                                                     {0.92, 0.68}, {0.5, 0.68}, {0.5, 0.9}};
    if (!InPoly(x, y, p)) return kNone;
    // A point is on the border if a step of 0.05 in any of four directions leaves the arrow. The
    // dark edge therefore lies within the outline and does not enlarge it.
    const bool edge = !InPoly(x + 0.05, y, p) || !InPoly(x - 0.05, y, p) || !InPoly(x, y + 0.05, p) ||
                      !InPoly(x, y - 0.05, p);
    return edge ? C(20, 90, 30) : C(60, 170, 70);
}

Rgba StopSign(double x, double y) {
    std::vector<std::pair<double, double>> oct;
    for (int i = 0; i < 8; ++i) {
        // The half step turns the octagon by 22.5 degrees so that it stands on a flat side; the
        // first corner is at about (0.925, 0.676).
        const double a = (i + 0.5) * M_PI / 4;
        oct.push_back({0.5 + 0.46 * std::cos(a), 0.5 + 0.46 * std::sin(a)});
    }
    if (!InPoly(x, y, oct)) return kNone;
    // Two round-ended strokes form the white cross, tested before the red ground so that they lie
    // on top.
    if (OnSegment(x, y, 0.3, 0.3, 0.7, 0.7, 0.13) || OnSegment(x, y, 0.7, 0.3, 0.3, 0.7, 0.13)) return C(255, 255, 255);
    return C(200, 30, 30);
}

Rgba Clock(double x, double y) {
    if (!InCircle(x, y, 0.5, 0.5, 0.46)) return kNone;
    if (InRing(x, y, 0.5, 0.5, 0.46, 0.08)) return C(40, 60, 140);
    // One hand points straight up, the other right and slightly down. The rim was tested earlier
    // and the face comes last, so the hands cover only the face.
    if (OnSegment(x, y, 0.5, 0.5, 0.5, 0.2, 0.08) || OnSegment(x, y, 0.5, 0.5, 0.72, 0.58, 0.08)) return C(20, 20, 20);
    return C(250, 250, 235);
}

Rgba Rotate(double x, double y) {
    // Three quarters of a ring with an arrow head.
    const double a = std::atan2(y - 0.5, x - 0.5);
    // With y growing downwards, angles between -pi/2 and 0 are the upper right quarter, which is
    // left open for the arrow head.
    if (InRing(x, y, 0.5, 0.5, 0.4, 0.12) && !(a > -M_PI / 2 && a < 0)) return C(30, 110, 190);
    // The head starts at the top of the ring and points right into the gap, which reads as a
    // clockwise turn.
    if (InPoly(x, y, {{0.5, 0.0}, {0.5, 0.42}, {0.8, 0.2}})) return C(30, 110, 190);
    return kNone;
}

Rgba Refresh(double x, double y) {
    const double a = std::atan2(y - 0.5, x - 0.5);
    // The gap runs from about 17 degrees above the right-hand horizontal to about 34 degrees below
    // it, and the arrow head sits inside that range.
    if (InRing(x, y, 0.5, 0.5, 0.4, 0.12) && !(a > -0.3 && a < 0.6)) return C(40, 150, 60);
    if (InPoly(x, y, {{0.98, 0.42}, {0.72, 0.5}, {0.92, 0.72}})) return C(40, 150, 60);
    return kNone;
}

Rgba Home(double x, double y) {
    // The roof's base and the top of the walls share y = 0.48, so no gap shows between them.
    if (InPoly(x, y, {{0.5, 0.06}, {0.96, 0.48}, {0.04, 0.48}})) return C(180, 50, 40);
    if (InRect(x, y, 0.16, 0.48, 0.84, 0.94)) {
        // The door lies within the walls and has to be tested before their colour is returned.
        if (InRect(x, y, 0.42, 0.64, 0.58, 0.94)) return C(110, 70, 30);
        return C(235, 220, 180);
    }
    return kNone;
}

Rgba Printer(double x, double y) {
    // The sheet reaches down to 0.4 while the body starts at 0.36; testing the sheet first makes
    // it overlap the body.
    if (InRect(x, y, 0.26, 0.06, 0.74, 0.4)) return C(255, 255, 255);
    if (InRect(x, y, 0.06, 0.36, 0.94, 0.74)) return InRect(x, y, 0.74, 0.44, 0.84, 0.5) ? C(60, 200, 60) : C(110, 110, 120);
    if (InRect(x, y, 0.22, 0.74, 0.78, 0.96)) return C(250, 250, 250);
    return kNone;
}

Rgba Mark(double x, double y) {
    // A picture with a check mark over it.
    if (OnSegment(x, y, 0.3, 0.62, 0.48, 0.82, 0.14) || OnSegment(x, y, 0.48, 0.82, 0.9, 0.3, 0.14)) return C(20, 150, 40);
    // The check mark was tested first, so it covers the picture and may run past its right edge,
    // from 0.8 out to 0.9 and beyond.
    if (InRect(x, y, 0.06, 0.12, 0.8, 0.8)) {
        if (!InRect(x, y, 0.12, 0.18, 0.74, 0.74)) return C(90, 90, 90);
        // Green ground below 0.55 and blue sky above it.
        return y > 0.55 ? C(90, 160, 80) : C(140, 190, 240);
    }
    return kNone;
}

Rgba Star(double x, double y) {
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < 10; ++i) {
        // Ten corners alternate between radius 0.48 for the points and 0.2 for the notches.
        // Starting at -pi/2 puts the first point at the top.
        const double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 0.2 : 0.48;
        // The centre is lowered to 0.54 because the star reaches further up than down: its top is
        // at 0.06 and its lowest points are near 0.93, which makes the margins nearly equal.
        p.push_back({0.5 + r * std::cos(a), 0.54 + r * std::sin(a)});
    }
    return InPoly(x, y, p) ? C(240, 190, 30) : kNone;
}

Rgba Info(double x, double y, bool red) {
    if (!InCircle(x, y, 0.5, 0.5, 0.46)) return kNone;
    // The dot and the stem of the letter i; red changes only the ground behind them.
    if (InCircle(x, y, 0.5, 0.27, 0.08) || InRect(x, y, 0.43, 0.42, 0.57, 0.8)) return C(255, 255, 255);
    return red ? C(210, 30, 30) : C(40, 90, 200);
}

Rgba Slideshow(double x, double y) {
    if (InRect(x, y, 0.04, 0.14, 0.96, 0.78)) {
        // Whatever is in the outer rectangle but not the inner one becomes the frame, 0.06 wide.
        if (!InRect(x, y, 0.1, 0.2, 0.9, 0.72)) return C(70, 70, 70);
        if (InPoly(x, y, {{0.4, 0.3}, {0.4, 0.62}, {0.66, 0.46}})) return C(230, 120, 20);
        return C(240, 240, 250);
    }
    // Two legs spread from the middle of the screen's lower edge.
    if (OnSegment(x, y, 0.5, 0.78, 0.3, 0.96, 0.08) || OnSegment(x, y, 0.5, 0.78, 0.7, 0.96, 0.08)) return C(70, 70, 70);
    return kNone;
}

Rgba OpenInNew(double x, double y) {
    // The upper right window is tested first and so hides the corner of the lower left one where
    // they overlap, x from 0.36 to 0.62 and y from 0.36 to 0.58.
    if (InRect(x, y, 0.36, 0.06, 0.94, 0.58)) {
        if (InRect(x, y, 0.36, 0.06, 0.94, 0.16)) return C(40, 90, 200);
        // What remains outside the white area is a border of 0.04 in the title bar's colour.
        return InRect(x, y, 0.4, 0.16, 0.9, 0.54) ? C(255, 255, 255) : C(40, 90, 200);
    }
    if (InRect(x, y, 0.06, 0.36, 0.62, 0.94)) {
        if (InRect(x, y, 0.06, 0.36, 0.62, 0.46)) return C(40, 90, 200);
        return InRect(x, y, 0.1, 0.46, 0.58, 0.9) ? C(255, 255, 255) : C(40, 90, 200);
    }
    return kNone;
}

Rgba Panels(double x, double y) {
    if (!InRect(x, y, 0.04, 0.1, 0.96, 0.9)) return kNone;
    if (!InRect(x, y, 0.08, 0.14, 0.92, 0.86)) return C(60, 60, 60);
    if (x < 0.36) {
        // The inner height of 0.72 holds three rows of 0.24, and the fraction tells how far down
        // its row a point lies. At y = 0.30 it is about 0.67, inside a block; at y = 0.34 it is
        // about 0.83, in the gap. The frame test above keeps y at 0.14 or more, so the fraction is
        // not negative.
        const double row = std::fmod((y - 0.14) / 0.24, 1.0);
        return row < 0.75 && x > 0.12 && x < 0.32 ? C(120, 170, 230) : C(230, 230, 230);
    }
    // The strip from 0.36 to 0.39 divides the panel column from the page.
    return x < 0.39 ? C(60, 60, 60) : C(255, 255, 255);
}

// The padlock of a secure page: body and shackle, centred in a w x h box.
Rgba Padlock(double x, double y, double aspect) {
    // x, y in the unit square of the box; aspect = height / width.
    const double cx = 0.5, u = 1.0 / aspect;  // a square of side h, centred
    const double lx = (x - cx) / u + 0.5;
    if (InRect(lx, y, 0.22, 0.46, 0.78, 0.92)) {
        // The keyhole is a round hole joined to a narrow slot that starts at the circle's centre.
        const bool hole = InCircle(lx, y, 0.5, 0.62, 0.07) || InRect(lx, y, 0.47, 0.62, 0.53, 0.8);
        return hole ? C(90, 60, 0) : C(215, 170, 40);
    }
    if (y < 0.5 && InRing(lx, y, 0.5, 0.36, 0.2, 0.07) && y <= 0.46) return C(120, 120, 130);
    if (InRect(lx, y, 0.23, 0.36, 0.37, 0.46) || InRect(lx, y, 0.63, 0.36, 0.77, 0.46)) return C(120, 120, 130);
    return kNone;
}

// One frame of the download clip: a page and an arrow falling into it.
Rgba DownloadFrame(double x, double y, int frame, int frames) {
    // The arrow's top moves from 0.1 in frame 0 to about 0.494 in frame 7 of 8. The product with
    // 0.45 is a double, so the division does not truncate.
    const double drop = 0.1 + 0.45 * frame / frames;
    // Tested before the arrow, whose tip reaches about 0.87 in the last frame and so disappears
    // behind this bar.
    if (InRect(x, y, 0.1, 0.78, 0.9, 0.95)) return C(90, 90, 90);
    if (InRect(x, y, 0.4, drop, 0.6, drop + 0.2)) return C(0, 140, 0);
    if (InPoly(x, y, {{0.2, drop + 0.2}, {0.8, drop + 0.2}, {0.5, drop + 0.38}})) return C(0, 140, 0);
    // The ground is opaque white rather than kNone, so the frames lose nothing when main drops
    // their alpha.
    return C(255, 255, 255);
}

struct Picture {
    const char* name;
    Shape shape;
};

// Takes n x n samples per pixel, each at the centre of its cell. Width and height scale
// separately, so a picture that is not square still spans 0 to 1 both ways. With n = 1 a pixel has
// exactly one of the shape's own colours, with no blends; the GIF frames depend on that.
wxImage Sample(const Shape& s, int width, int height, int n = 4) {
    wxImage img(width, height);
    img.InitAlpha();
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const Rgba c = s((px + (sx + 0.5) / n) / width, (py + (sy + 0.5) / n) / height);
                    // Colours are summed by weight of alpha and divided by the total alpha below,
                    // so a half-covered edge pixel keeps its full colour and only its alpha falls,
                    // to 128.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            const auto byte = [](double v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            // A pixel with no coverage has no colour to recover, and dividing by a would be 0 / 0.
            if (a > 0) img.SetRGB(px, py, byte(r / a), byte(g / a), byte(b / a));
            else img.SetRGB(px, py, 0, 0, 0);
            img.SetAlpha(px, py, byte(a / (n * n)));
        }
    return img;
}

// Encodes through memory, without a temporary file. The PNG handler must already be registered,
// which main does before its first call.
std::vector<unsigned char> Draw(const Shape& s, int width, int height) {
    wxImage img = Sample(s, width, height);
    wxMemoryOutputStream out;
    img.SaveFile(out, wxBITMAP_TYPE_PNG);
    // The vector is given its full size first because CopyTo fills an existing buffer.
    std::vector<unsigned char> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_toolbar_pictures output.cpp download.gif\n");
        return 2;
    }
    // Keeps wxWidgets initialised until main returns, on every return path.
    wxInitializer init;
    // wxImage takes ownership of the handler, so it is not deleted here.
    wxImage::AddHandler(new wxPNGHandler);
    const std::vector<Picture> pictures = {
        {"Clock", Clock},
        {"Stop", StopSign},
        {"Rotate", Rotate},
        {"Left", [](double x, double y) { return Arrow(x, y, false); }},
        {"Right", [](double x, double y) { return Arrow(x, y, true); }},
        {"Refresh", Refresh},
        {"Home", Home},
        {"Printer", Printer},
        {"Mark", Mark},
        {"Favorites", Star},
        {"Info", [](double x, double y) { return Info(x, y, false); }},
        {"InfoRed", [](double x, double y) { return Info(x, y, true); }},
        {"Slideshow", Slideshow},
        {"OpenInNew", OpenInNew},
        {"Panels", Panels},
    };
    // Unlike Picture, an entry carries its own width and height and is drawn at that one size.
    struct Sized {
        const char* name;
        int width, height;
        Shape shape;
    };
    // The padlocks of the status bar's two list heights.
    const std::vector<Sized> sized = {
        {"PadLock", 28, 16, [](double x, double y) { return Padlock(x, y, 16.0 / 28); }},
        {"PadLock", 28, 21, [](double x, double y) { return Padlock(x, y, 21.0 / 28); }},
    };

    // The download clip: 16 x 20, eight frames, looping for ever.
    wxImage::AddHandler(new wxGIFHandler);
    {
        wxImageArray frames;
        const int count = 8;
        for (int i = 0; i < count; ++i) {
            // One sample per pixel: a GIF frame holds few colours.
            wxImage frame = Sample([i](double x, double y) { return DownloadFrame(x, y, i, count); }, 16, 20, 1);
            // Drops the alpha plane that Sample adds; the frames are fully opaque, so their look
            // does not change.
            frame.ClearAlpha();
            // A GIF frame needs its palette: the frame's own few colours.
            std::vector<unsigned char> pr, pg, pb;
            for (int y = 0; y < frame.GetHeight(); ++y)
                for (int x = 0; x < frame.GetWidth(); ++x) {
                    const unsigned char r = frame.GetRed(x, y), g = frame.GetGreen(x, y), b = frame.GetBlue(x, y);
                    bool known = false;
                    // A linear search is enough, since DownloadFrame returns only three different
                    // colours and the frame is sampled without blending.
                    for (size_t k = 0; k < pr.size() && !known; ++k) known = pr[k] == r && pg[k] == g && pb[k] == b;
                    if (!known) pr.push_back(r), pg.push_back(g), pb.push_back(b);
                }
            frame.SetPalette(wxPalette(static_cast<int>(pr.size()), pr.data(), pg.data(), pb.data()));
            frames.Add(frame);
        }
        // The stream lives in this block, so the GIF is closed before the C++ source is put
        // together.
        wxFileOutputStream gif(argv[2]);
        // Each frame is shown for 120 ms, so one pass of eight frames takes 960 ms. A failure ends
        // the program before any C++ is written.
        if (!gif.IsOk() || !wxGIFHandler().SaveAnimation(frames, &gif, false, 120)) {
            std::fprintf(stderr, "could not write %s\n", argv[2]);
            return 1;
        }
    }
    std::string src =
        "// Made by make_toolbar_pictures at build time.\n#include \"assets/toolbars/toolbar_pictures.h\"\n\n"
        "namespace tabrelle::pictures {\nnamespace {\n";
    // Collects the table rows while the arrays go into src, because in the generated file the
    // table must come after the arrays it names.
    std::string table;
    for (size_t i = 0; i < pictures.size(); ++i)
        for (int size : {16, 32}) {
            const auto bytes = Draw(pictures[i].shape, size, size);
            // A PNG opens with an eight-byte signature, so anything shorter cannot be a picture.
            if (bytes.size() < 8) {
                std::fprintf(stderr, "could not encode %s\n", pictures[i].name);
                return 1;
            }
            // Index and size make the name unique: Left, at index 3, becomes p3_16 and p3_32.
            const std::string id = "p" + std::to_string(i) + "_" + std::to_string(size);
            src += "const unsigned char " + id + "[] = {";
            // Starts a new line before every 24th byte, the first included, to keep the generated
            // lines short.
            for (size_t k = 0; k < bytes.size(); ++k) src += (k % 24 ? "" : "\n") + std::to_string(bytes[k]) + ",";
            src += "};\n";
            table += "    {\"" + std::string(pictures[i].name) + "\", " + std::to_string(size) + ", " + id + ", sizeof " + id +
                     "},\n";
        }
    for (size_t i = 0; i < sized.size(); ++i) {
        const auto bytes = Draw(sized[i].shape, sized[i].width, sized[i].height);
        // The s prefix keeps these names apart from the p names above.
        const std::string id = "s" + std::to_string(i);
        src += "const unsigned char " + id + "[] = {";
        for (size_t k = 0; k < bytes.size(); ++k) src += (k % 24 ? "" : "\n") + std::to_string(bytes[k]) + ",";
        src += "};\n";
        // The height serves as the size in the lookup, so the two PadLock entries are found under
        // 16 and 21.
        table += "    {\"" + std::string(sized[i].name) + "\", " + std::to_string(sized[i].height) + ", " + id +
                 ", sizeof " + id + "},\n";
    }
    // The generated lookup returns a pointer and length into the built-in arrays, or an empty Png
    // if name and size do not both match. The name list takes entries of size 16 only, so each
    // name appears once: square pictures also exist at 32, and the second PadLock has size 21.
    src += "struct Entry {\n    const char* name;\n    int size;\n    const unsigned char* data;\n    std::size_t length;\n};\n"
           "const Entry kPictures[] = {\n" + table + "};\n}  // namespace\n\n"
           "Png ToolbarPicture(const std::string& name, int size) {\n"
           "    for (const auto& e : kPictures)\n        if (name == e.name && size == e.size) return {e.data, e.length};\n"
           "    return {};\n}\n\n"
           "std::vector<std::string> ToolbarPictureNames() {\n    std::vector<std::string> out;\n"
           "    for (const auto& e : kPictures)\n        if (e.size == 16) out.push_back(e.name);\n    return out;\n}\n\n"
           "}  // namespace tabrelle::pictures\n";
    FILE* f = std::fopen(argv[1], "w");
    // The tests run in order, so nothing is written to a null file, and closing comes last to
    // catch errors that show up only when the buffer is flushed.
    if (!f || std::fwrite(src.data(), 1, src.size(), f) != src.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
