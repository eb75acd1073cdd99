// Drawing into and capturing from real wx device contexts under Xvfb.
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <gtest/gtest.h>

#include "imaging/dibimage.h"
#include "imaging/test_pictures.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/pump.h"

namespace {

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override { testsupport::EnsureWxApp(); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

wxColour At(const wxBitmap& bmp, int x, int y) {
    wxImage img = bmp.ConvertToImage();
    return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

}  // namespace

TEST(DibImageGui, DrawsAtPositionScaledAndThroughTheMask) {
    wxBitmap target(40, 30, 24);
    wxMemoryDC dc(target);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    DibImage img;
    ASSERT_TRUE(img.CreateBlank(4, 3, 1, 24, RGB(255, 0, 0)));
    ASSERT_TRUE(img.Draw(&dc, 10, 5));
    EXPECT_EQ(img.DrawX(), 10);
    ASSERT_TRUE(img.Draw(&dc, DibImage::kKeepPosition, DibImage::kKeepPosition, 8, 6));  // stretched, same place
    dc.SelectObject(wxNullBitmap);
    EXPECT_EQ(At(target, 10, 5), *wxRED);
    EXPECT_EQ(At(target, 17, 10), *wxRED);
    EXPECT_EQ(At(target, 18, 10), *wxWHITE);
    EXPECT_EQ(At(target, 9, 5), *wxWHITE);

    // Mask: AND the mask, then OR the picture. Transparent pixels keep the
    // destination (OR'd with the picture's own black there).
    wxBitmap back(4, 1, 24);
    wxMemoryDC bdc(back);
    bdc.SetBackground(wxBrush(wxColour(0, 0, 200)));
    bdc.Clear();
    DibImage m;
    m.CreateBlank(4, 1, 1, 24, RGB(0, 0, 0));
    m.SetPixel(0, 0, RGB(0, 255, 0));
    m.CreateMask(RGB(0, 0, 0));
    ASSERT_TRUE(m.Draw(&bdc, 0, 0));
    bdc.SelectObject(wxNullBitmap);
    EXPECT_EQ(At(back, 0, 0), wxColour(0, 255, 0));
    EXPECT_EQ(At(back, 3, 0), wxColour(0, 0, 200));

    // A picture scaled after its mask was made draws with the old mask
    // stretched over it, never reading past the mask.
    DibImage grown;
    grown.CreateBlank(4, 4, 1, 24, RGB(0, 0, 0));
    grown.SetPixel(0, 0, RGB(0, 255, 0));
    grown.CreateMask(RGB(0, 0, 0));
    ASSERT_TRUE(grown.Scale(64, 64));
    wxBitmap wide(64, 64, 24);
    wxMemoryDC wdc(wide);
    wdc.SetBackground(wxBrush(wxColour(0, 0, 200)));
    wdc.Clear();
    ASSERT_TRUE(grown.Draw(&wdc, 0, 0));
    wdc.SelectObject(wxNullBitmap);
    EXPECT_EQ(At(wide, 2, 2), wxColour(0, 255, 0));
    EXPECT_EQ(At(wide, 60, 60), wxColour(0, 0, 200));

    DibImage none;
    EXPECT_FALSE(none.Draw(&dc));
    EXPECT_EQ(none.LastError(), DibImage::kErrNoPicture);
}

TEST(DibImageGui, CapturesFromABitmapAndAWindowWithCountedNames) {
    DibImage::ResetNameCounterForTests(1);
    wxBitmap source(20, 10, 24);
    {
        wxMemoryDC dc(source);
        dc.SetBackground(wxBrush(wxColour(10, 20, 30)));
        dc.Clear();
        dc.SetPen(wxPen(wxColour(200, 100, 50)));
        dc.DrawPoint(5, 6);
    }
    wxMemoryDC dc(source);
    DibImage cap;
    ASSERT_TRUE(cap.FromDC(&dc, 3, 4, 6, 4));
    EXPECT_EQ(cap.Name(), "UNNAMED1.BMP");
    EXPECT_EQ(cap.Width(), 6);
    EXPECT_EQ(cap.GetPixel(2, 2), RGB(200, 100, 50));
    EXPECT_EQ(cap.GetPixel(0, 0), RGB(10, 20, 30));
    // Beyond the source stays black.
    DibImage edge;
    ASSERT_TRUE(edge.FromDC(&dc, 18, 0, 4, 1));
    EXPECT_EQ(edge.Name(), "UNNAMED2.BMP");
    EXPECT_EQ(edge.GetPixel(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(edge.GetPixel(3, 0), RGB(0, 0, 0));
    DibImage blank;
    blank.CreateBlank(1, 1, 1, 24, 0);
    EXPECT_EQ(blank.Name(), "UNNAMED3.BMP");

    // A shown window's pixels.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "capture", wxPoint(0, 0), wxSize(120, 80));
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(wxColour(0, 128, 255));
    frame->Show();
    // The window shows once the display has mapped and painted it; a busy
    // machine may take a while, so wait for the colour rather than a time.
    DibImage win;
    bool captured = false;
    for (int i = 0; i < 250 && !(captured && win.GetPixel(4, 4) == RGB(0, 128, 255)); ++i) {
        winui::DoEvents();
        wxMilliSleep(20);
        wxClientDC wdc(panel);
        captured = win.FromDC(&wdc, 5, 5, 10, 10);
    }
    ASSERT_TRUE(captured);
    EXPECT_EQ(win.GetPixel(4, 4), RGB(0, 128, 255));
    frame->Destroy();
}

// Every depth draws each pixel as the picture reads it, rows the right way up.
TEST(DibImageGui, EachDepthDrawsThePixelsItHolds) {
    for (int bits : {8, 16, 24, 32}) {
        DibImage img;
        imagingtest::Paint(img, 5, 3, bits, [](int x, int y) { return RGB(x * 50 + 5, y * 90 + 10, 255 - x * y * 20); });
        wxBitmap target(7, 5, 24);
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        ASSERT_TRUE(img.Draw(&dc, 1, 1)) << bits;
        dc.SelectObject(wxNullBitmap);
        const wxImage drawn = target.ConvertToImage();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const COLORREF c = img.GetPixel(x, y);
                EXPECT_EQ(wxColour(drawn.GetRed(x + 1, y + 1), drawn.GetGreen(x + 1, y + 1), drawn.GetBlue(x + 1, y + 1)),
                          wxColour(GetRValue(c), GetGValue(c), GetBValue(c)))
                    << bits << " bits at " << x << "," << y;
            }
        EXPECT_EQ(wxColour(drawn.GetRed(0, 0), drawn.GetGreen(0, 0), drawn.GetBlue(0, 0)), *wxWHITE);
    }
}
