#include "app/foundation/closebuttons.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "app/foundation/conversions.h"
#include "imaging/devicecontext.h"
#include "platform/com/server.h"

namespace tabrelle {
namespace {

constexpr unsigned char kFace = 192, kShadow = 128, kLight = 255;

void Put(wxImage& img, int x, int y, unsigned char v) { img.SetRGB(x, y, v, v, v); }

// A raised button: light top and left edges, dark grey inner and black outer
// shadow on the bottom and right.
wxImage Button() {
    wxImage img(kCloseButtonWidth, kCloseButtonHeight);
    const int w = kCloseButtonWidth, h = kCloseButtonHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Put(img, x, y, kFace);
    for (int x = 0; x < w; ++x) Put(img, x, 0, kLight);
    for (int y = 0; y < h; ++y) Put(img, 0, y, kLight);
    for (int x = 1; x < w - 1; ++x) Put(img, x, h - 2, kShadow);
    for (int y = 1; y < h - 1; ++y) Put(img, w - 2, y, kShadow);
    for (int x = 0; x < w; ++x) Put(img, x, h - 1, 0);
    for (int y = 0; y < h; ++y) Put(img, w - 1, y, 0);
    return img;
}

// The cross: two strokes two pixels wide over a 7 × 5 area, moved by
// (dx, dy) and kept on the button's face.
void Cross(wxImage& img, unsigned char v, int dx, int dy) {
    for (int k = 0; k < 5; ++k) {
        for (int x : {2 + k, 3 + k, 8 - k, 7 - k}) {
            const int px = x + dx, py = 2 + k + dy;
            if (px >= 1 && px <= kCloseButtonWidth - 3 && py >= 1 && py <= kCloseButtonHeight - 3) Put(img, px, py, v);
        }
    }
}

}  // namespace

wxImage CloseButtonResource(int id) {
    if (id != 101 && id != 102) return wxImage();
    wxImage img = Button();
    if (id == 101) {
        Cross(img, 0, 0, 0);
    } else {
        Cross(img, kLight, 1, 1);  // the highlight first, the grey cross over it
        Cross(img, kShadow, 0, 0);
    }
    return img;
}

void MakeCloseButtonPictures() {
    for (auto [id, slot] : {std::pair{101, &CloseButtonPicture}, std::pair{102, &CloseButtonGreyPicture}}) {
        if (*slot) continue;
        // The box's persistent drawing with the bitmap as its picture.
        wxBitmap surface(CloseButtonResource(id), 24);
        wxMemoryDC dc(surface);
        ComPtr<IDispatch> image;
        if (FAILED(com::CreateObject("ImageControl.ImageControl", &image)) || !image) RaiseError(429);
        imaging::DcHandle hdc(dc);
        if (FAILED(com::CallMethod(image.get(), "CreateFromDC",
                                   {Variant(hdc.get()), Variant(0), Variant(0), Variant(kCloseButtonWidth),
                                    Variant(kCloseButtonHeight)})))
            RaiseError(kErrInvalidCall);
        *slot = image.get();
        (*slot)->AddRef();
    }
}

void ReleaseCloseButtonPictures() {
    for (IDispatch** slot : {&CloseButtonPicture, &CloseButtonGreyPicture}) {
        if (*slot) (*slot)->Release();
        *slot = nullptr;
    }
}

}  // namespace tabrelle
