/*
 * Converts between twips and pixels. The screen functions take the resolution from a test
 * override, the display or a fallback of 96, turn it into whole twips per pixel, and pass that to
 * the functions with an explicit scale. The resolution is looked up on every call, so nothing is
 * cached.
 */
#include <wx/app.h>
#include <wx/gdicmn.h>

#include <cmath>

#include "platform/winui/twips.h"

namespace winui {
namespace {
// Zero means no override is set.
int g_testDpiX = 0, g_testDpiY = 0;

int TwipsPerPixelFor(int dpi) {
    if (dpi <= 0) return 15;
    // 120 pixels per inch gives 12, and 110 gives 13.09, which becomes 13.
    return static_cast<int>(RoundHalfEven(1440.0 / dpi));
}

wxSize DisplayDpi() {
    // Testing the horizontal value is enough, because the setter fills in the vertical one
    // whenever it is missing.
    if (g_testDpiX > 0) return wxSize(g_testDpiX, g_testDpiY);
    if (!wxTheApp) return wxSize(96, 96);
    wxSize ppi = wxGetDisplayPPI();
    if (ppi.x <= 0 || ppi.y <= 0) return wxSize(96, 96);
    return ppi;
}
}  // namespace

void SetScreenDpiForTests(int dpiX, int dpiY) {
    g_testDpiX = dpiX;
    g_testDpiY = dpiY > 0 ? dpiY : dpiX;
}

int TwipsPerPixelX() { return TwipsPerPixelFor(DisplayDpi().x); }
int TwipsPerPixelY() { return TwipsPerPixelFor(DisplayDpi().y); }

long RoundHalfEven(double v) {
    double r = std::nearbyint(v);  // the default rounding mode sends halves to even
    return static_cast<long>(r);
}

long TwipsToPixels(double twips, double twipsPerPixel) {
    // Guards the division: a scale of zero or less gives 0 pixels.
    if (twipsPerPixel <= 0) return 0;
    return RoundHalfEven(twips / twipsPerPixel);
}

double PixelsToTwips(double pixels, double twipsPerPixel) { return pixels * twipsPerPixel; }

long TwipsToPixelsX(double twips) { return TwipsToPixels(twips, TwipsPerPixelX()); }
long TwipsToPixelsY(double twips) { return TwipsToPixels(twips, TwipsPerPixelY()); }
double PixelsToTwipsX(double pixels) { return PixelsToTwips(pixels, TwipsPerPixelX()); }
double PixelsToTwipsY(double pixels) { return PixelsToTwips(pixels, TwipsPerPixelY()); }

}  // namespace winui
