#pragma once
// Where the splash screen's picture and texts go, in twips, from the
// system's frame and border sizes and the screen's twips per pixel.
#include "platform/winui/metrics.h"

namespace tabrelle::splash {

struct Frame {
    long fx = 0, fy = 0, bx = 0, by = 0;
};
// Frame and border sizes in twips, each rounded halves to even.
Frame FrameTwips(const winui::Metrics& m, double tppx, double tppy);

struct Layout {
    double imgLeft = 0, imgTop = 0;
    double formWidth = 0, formHeight = 0;
    double productNameLeft = 0;
    double versionLeft = 0, versionTop = 0;
};

// imgWidth/imgHeight: the picture; productNameWidth: "Loading..." label;
// versionHeight: the version label (all twips).
Layout Arrange(const Frame& f, double imgWidth, double imgHeight, double productNameWidth, double versionHeight);

}  // namespace tabrelle::splash
