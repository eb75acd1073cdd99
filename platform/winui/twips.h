#pragma once
// Twips (1/1440 inch) and pixels. Screen twips per pixel come from the
// display's resolution: 15 at 96 pixels per inch.

namespace winui {

// Screen twips per pixel, horizontally and vertically (1440 / DPI, rounded
// to a whole number as the runtime reports it). Reads the display once wx
// has one; 15 before that or without a display.
int TwipsPerPixelX();
int TwipsPerPixelY();
// Fixes the screen resolution (pixels per inch) for tests; 0 goes back to
// reading the display.
void SetScreenDpiForTests(int dpiX, int dpiY);

// Rounds to the nearest whole number, an exact half to the even neighbour.
long RoundHalfEven(double v);

// Conversions with an explicit scale (twips per pixel).
long TwipsToPixels(double twips, double twipsPerPixel);
double PixelsToTwips(double pixels, double twipsPerPixel);

// On the screen's scale.
long TwipsToPixelsX(double twips);
long TwipsToPixelsY(double twips);
double PixelsToTwipsX(double pixels);
double PixelsToTwipsY(double pixels);

}  // namespace winui
