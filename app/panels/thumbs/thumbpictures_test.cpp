// The picture work on real image objects, read back pixel by pixel.
#include "app/panels/thumbs/thumbpictures.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include "app/foundation/closebuttons.h"
#include "app/foundation/utilities.h"
#include "platform/testsupport/module.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "shared/reghelpers_error.h"

namespace tabrelle::thumbs {
namespace {

using testsupport::TempDir;

// Fixture that shares one registered image module across the suite and gives each test a fresh
// clock, overlay settings and temporary directory. Tests paint through the code under test, save
// the result as a BMP and compare single pixels with translated OLE colours.
class Pictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::EnsureWxApp();
        wxInitAllImageHandlers();
        // Registered before any image object is made, because NewImageObject looks the class up by
        // its ProgID in the registry.
        module_ = new testsupport::RegisteredModule(testsupport::BinDir() / "Pictorn.so");
        MakeCloseButtonPictures();
    }
    static void TearDownTestSuite() {
        // The button pictures are released while the module is still registered, so the module
        // object is deleted last.
        ReleaseCloseButtonPictures();
        delete module_;
    }
    void SetUp() override {
        ASSERT_TRUE(module_->ok());
        clock_ = NewImageObject();
        // A 16 × 16 clock: magenta around (transparent), a blue face inside.
        Do(clock_.get(), "Create", {Variant(16), Variant(16), Variant(1), Variant(24), Variant(0xFF00FF)});
        // DrawRect includes both corners, so the face is 8 × 8, columns and rows 4 to 11. Colours
        // have red in the low byte, which makes 0xFF0000 blue.
        Do(clock_.get(), "DrawRect", {Variant(4), Variant(4), Variant(11), Variant(11), Variant(0xFF0000)});
        o_.closeButton = CloseButtonPicture;
        o_.closeButtonGrey = CloseButtonGreyPicture;
        // Overlays holds plain pointers; clock_ keeps the object alive for the test.
        o_.clock = clock_.get();
        // Any value but 0 selects the black button; tests that want the grey one set it to 0.
        o_.panelUBound = 2;
    }

    // Returns void because ASSERT_EQ needs that; a failed call ends this helper, but not the test
    // that called it.
    static void Do(IDispatch* img, const char* name, std::vector<Variant> args) {
        ASSERT_EQ(S_OK, com::CallMethod(img, name, std::move(args)));
    }
    // The image as a 24-bit BMP read back.
    wxImage Read(IDispatch* img) {
        // Each read overwrites the same file, so a returned image must be loaded fully before the
        // next read, as wxImage does.
        const std::string file = (dir_ / "read.bmp").string();
        EXPECT_EQ(S_OK, com::CallMethod(img, "SaveAsType", {Variant(file), Variant(1)}));
        return wxImage(file, wxBITMAP_TYPE_BMP);
    }
    static std::uint32_t At(const wxImage& i, int x, int y) {
        // Packed with red lowest and blue highest, the order TranslateOleColor yields, so a pixel
        // compares directly with a translated colour.
        return i.GetRed(x, y) | i.GetGreen(x, y) << 8 | i.GetBlue(x, y) << 16;
    }
    static std::uint32_t C(std::uint32_t ole) { return TranslateOleColor(ole); }
    // Columns x..x+10, rows y..y+9 hold the 11 × 10 button bitmap.
    static void ExpectButton(const wxImage& i, int x, int y, int id) {
        const wxImage b = CloseButtonResource(id);
        // Mismatches are counted, giving one failure with a total rather than up to 110 separate
        // ones.
        int differ = 0;
        for (int by = 0; by < 10; ++by)
            for (int bx = 0; bx < 11; ++bx)
                if (At(i, x + bx, y + by) != At(b, bx, by))
                    ++differ;
        EXPECT_EQ(differ, 0) << "button " << id << " at " << x << "," << y;
    }

    static inline testsupport::RegisteredModule* module_ = nullptr;
    TempDir dir_;
    ComPtr<IDispatch> clock_;
    Overlays o_;
    // 120 × 100 with S = 81.
    ThumbCell cell_ = ThumbCellGeometry(1830, 1515, 15, 15, 1, 1, 270);
};

TEST_F(Pictures, EmptyFrameRowsOutlineAndButton) {
    ComPtr<IDispatch> thumb = NewImageObject();
    // A background panel: no outline, the black button flush in the corner.
    EXPECT_FALSE(FixUPImageObj(thumb.get(), cell_, 2, 0, 14, o_).has_value());
    wxImage i = Read(thumb.get());
    ASSERT_EQ(i.GetWidth(), 120);
    ASSERT_EQ(i.GetHeight(), 100);
    // Column 108 is the last one left of the button: 120 - 11 puts the button at columns 109 to
    // 119.
    for (int x : {0, 60, 108}) {
        for (int y = 0; y <= 80; ++y) ASSERT_EQ(At(i, x, y), C(kWhite)) << x << "," << y;
        EXPECT_EQ(At(i, x, 81), C(kDarkShadow3D));
        EXPECT_EQ(At(i, x, 82), C(kHighlight3D));
        for (int y = 83; y <= 97; ++y) EXPECT_EQ(At(i, x, y), C(kButtonFace)) << y;
        EXPECT_EQ(At(i, x, 98), C(kButtonShadow));
        EXPECT_EQ(At(i, x, 99), C(kBlack));
    }
    ExpectButton(i, 109, 0, 101);

    // The active panel: red frame around the strip, rows 98 and 99 untouched.
    const auto outline = FixUPImageObj(thumb.get(), cell_, 2, 2, 14, o_);
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(*outline, 0xFFu);
    i = Read(thumb.get());
    // Columns 0 and 119 are the ends of the frame's top and bottom lines, at rows 83 and 97.
    for (int x : {0, 50, 119}) {
        EXPECT_EQ(At(i, x, 83), 0xFFu);
        EXPECT_EQ(At(i, x, 97), 0xFFu);
        EXPECT_EQ(At(i, x, 98), C(kButtonShadow));
    }
    for (int y = 84; y <= 96; ++y) {
        EXPECT_EQ(At(i, 0, y), 0xFFu);
        EXPECT_EQ(At(i, 119, y), 0xFFu);
        // The middle of the strip keeps its colour, so the outline is a frame and not a filled
        // rectangle.
        EXPECT_EQ(At(i, 60, y), C(kButtonFace));
    }
}

TEST_F(Pictures, EmptyFrameWithoutPreviewsAndTheOverlays) {
    ComPtr<IDispatch> thumb = NewImageObject();
    o_.showThumbs = false;
    o_.panelUBound = 0;  // panel 0 alone: the grey button, one pixel in
    FixUPImageObj(thumb.get(), cell_, 3, 0, 14, o_);
    wxImage i = Read(thumb.get());
    EXPECT_EQ(At(i, 5, 0), C(kHighlight3D));
    EXPECT_EQ(At(i, 5, 13), C(kButtonShadow));
    EXPECT_EQ(At(i, 5, 14), C(kButtonFace));
    EXPECT_EQ(At(i, 5, 15), C(kBlack));
    // One pixel in from the corner, the button covers columns 108 to 118, which leaves column 119
    // in the background colour.
    ExpectButton(i, 108, 1, 102);
    EXPECT_EQ(At(i, 119, 5), C(kButtonFace)) << "the column right of the button";

    // Panel 0 differs from panel 3 above in its first row, which is button face where the other
    // has the highlight.
    FixUPImageObj(thumb.get(), cell_, 0, 1, 14, o_);
    EXPECT_EQ(At(Read(thumb.get()), 5, 0), C(kButtonFace)) << "panel 0's top row";

    // Auto-loading: the clock, its top-left colour left out.
    o_.showThumbs = true;
    o_.autoLoading = true;
    FixUPImageObj(thumb.get(), cell_, 2, 0, 14, o_);
    i = Read(thumb.get());
    // The clock is placed at 120 - 16 = 104, and its magenta surround lets the white background
    // through.
    EXPECT_EQ(At(i, 104, 0), C(kWhite));
    EXPECT_EQ(At(i, 119, 15), C(kWhite));
    // The blue face at 4 to 11 within the clock lands on columns 108 to 115, so column 116 is
    // white again.
    EXPECT_EQ(At(i, 108, 4), 0xFF0000u);
    EXPECT_EQ(At(i, 115, 11), 0xFF0000u);
    EXPECT_EQ(At(i, 116, 11), C(kWhite));
    EXPECT_EQ(At(i, 110, 0), C(kWhite)) << "no close button under the clock";

    o_.clock = nullptr;
    try {
        // The null check comes before any drawing, so error 91 is raised without touching the
        // thumbnail.
        BlitSmallClock(thumb.get(), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), 91);
    }
}

TEST_F(Pictures, OutlineThenBackToNormal) {
    ComPtr<IDispatch> thumb = NewImageObject();
    FixUPImageObj(thumb.get(), cell_, 2, 0, 14, o_);
    std::int32_t top = -1;
    std::uint32_t colour = ThumbOutline(thumb.get(), 0xFF, top, o_);
    // The -1 passed in has been overwritten with the outline colour through the reference.
    EXPECT_EQ(top, 0xFF);
    EXPECT_EQ(colour, 0xFFu);
    EXPECT_EQ(At(Read(thumb.get()), 30, 83), 0xFFu);

    // Without previews the top line of panel 2 turns highlight, sides button face.
    o_.showThumbs = false;
    // colour still holds 0xFF from the outline, which differs from button face, so the frame is
    // repainted and colour updated.
    ASSERT_TRUE(ThumbColorNormal(thumb.get(), colour, 2, o_));
    EXPECT_EQ(colour, C(kButtonFace));
    wxImage i = Read(thumb.get());
    EXPECT_EQ(At(i, 30, 83), C(kHighlight3D));
    EXPECT_EQ(At(i, 30, 97), C(kButtonFace));
    EXPECT_EQ(At(i, 0, 90), C(kButtonFace));
    // Outlining without previews draws the overlay again, and at the position used without
    // previews, one pixel in.
    ExpectButton(i, 108, 1, 101);

    // Already normal: nothing painted.
    Do(thumb.get(), "DrawRect", {Variant(0), Variant(83), Variant(119), Variant(83), Variant(0x123456)});
    EXPECT_FALSE(ThumbColorNormal(thumb.get(), colour, 2, o_));
    EXPECT_EQ(At(Read(thumb.get()), 30, 83), 0x123456u);

    // Panel 0 gets a button-face top line.
    colour = 0xFF;
    ASSERT_TRUE(ThumbColorNormal(thumb.get(), colour, 0, o_));
    EXPECT_EQ(At(Read(thumb.get()), 30, 83), C(kButtonFace));
}

TEST_F(Pictures, ProgressBarPaintsAndClearsTheStripOnly) {
    ComPtr<IDispatch> thumb = NewImageObject();
    FixUPImageObj(thumb.get(), cell_, 2, 2, 14, o_);  // red frame
    // For this cell, 37.5 ends the fill at column 45, so 45 is checked as green and 46 as
    // background.
    const BarGeometry g = ProgressBarGeometry(1830, 1515, 15, 15, 1, 1, 37.5);
    PaintProgressBar(thumb.get(), g, o_);
    wxImage i = Read(thumb.get());
    // Rows 84 to 96 are the inside of the red frame; rows 83 and 97 belong to the frame and must
    // survive the bar.
    for (int y = 84; y <= 96; ++y) {
        EXPECT_EQ(At(i, 2, y), 0xFF00u);
        EXPECT_EQ(At(i, 45, y), 0xFF00u);
        EXPECT_EQ(At(i, 46, y), C(kButtonFace));
        EXPECT_EQ(At(i, 118, y), C(kButtonFace));
        EXPECT_EQ(At(i, 0, y), 0xFFu) << "the frame stays";
        EXPECT_EQ(At(i, 119, y), 0xFFu);
    }
    EXPECT_EQ(At(i, 10, 83), 0xFFu);
    EXPECT_EQ(At(i, 10, 97), 0xFFu);
    ClearProgressBar(thumb.get(), g, o_);
    i = Read(thumb.get());
    for (int y = 84; y <= 96; ++y) EXPECT_EQ(At(i, 10, y), C(kButtonFace));
}

// A page of BW × BH in red inside a blue client border of 2 pixels.
ComPtr<IDispatch> Page(int BW, int BH) {
    ComPtr<IDispatch> page = NewImageObject();
    EXPECT_EQ(S_OK, com::CallMethod(page.get(), "Create", {Variant(BW), Variant(BH), Variant(1), Variant(24), Variant(0xFF0000)}));
    // The far corner is included, so BW - 3 leaves two blue columns on the right: for 800, red
    // spans 2 to 797 and blue takes 798 and 799.
    EXPECT_EQ(S_OK, com::CallMethod(page.get(), "DrawRect", {Variant(2), Variant(2), Variant(BW - 3), Variant(BH - 3), Variant(0x0000FF)}));
    return page;
}

// The weights sum to 16 - 8 = 8. Over a flat area the weighted total is 8 times the colour, and
// dividing by 8 gives the colour back.
constexpr std::int32_t kSharpen[9] = {-1, -1, -1, -1, 16, -1, -1, -1, -1};

TEST_F(Pictures, ComposedThumbnailOfAnOrdinaryPage) {
    ComPtr<IDispatch> page = Page(800, 600);
    ComPtr<IDispatch> canvas = ComposeThumbnail(page.get(), 2, 800, 600, cell_, kSharpen, o_);
    EXPECT_EQ(ImageWidth(page.get()), 120);
    // The scaled height is 595 × 120 / 795, about 89.8 and rounded to 90; the second crop then
    // keeps rows 0 to 81.
    EXPECT_EQ(ImageHeight(page.get()), 82) << "795 × 595 scaled to 120 × 90, top 82 rows kept";
    const wxImage i = Read(canvas.get());
    ASSERT_EQ(i.GetWidth(), 120);
    ASSERT_EQ(i.GetHeight(), 100);
    for (int x : {0, 1, 60, 108, 119})
        for (int y = (x > 108 ? 10 : 0); y <= 80; ++y) ASSERT_EQ(At(i, x, y), 0x0000FFu) << "no border left: " << x << "," << y;
    EXPECT_EQ(At(i, 60, 81), C(kDarkShadow3D));
    EXPECT_EQ(At(i, 60, 82), C(kHighlight3D));
    for (int y = 83; y <= 97; ++y) EXPECT_EQ(At(i, 60, y), C(kButtonFace));
    EXPECT_EQ(At(i, 60, 98), C(kButtonShadow));
    EXPECT_EQ(At(i, 60, 99), C(kBlack));
    ExpectButton(i, 109, 0, 101);
}

TEST_F(Pictures, ComposedThumbnailOfAWideLowPageAndAClock) {
    ComPtr<IDispatch> page = Page(1600, 300);
    o_.autoLoading = true;
    ComPtr<IDispatch> canvas = ComposeThumbnail(page.get(), 2, 1600, 300, cell_, kSharpen, o_);
    // The crop leaves 1595 × 295, and 295 × 120 / 1595 is about 22.2, so 22 rows remain and the
    // lower crop has nothing to cut.
    EXPECT_EQ(ImageHeight(page.get()), 22);
    const wxImage i = Read(canvas.get());
    EXPECT_EQ(At(i, 60, 21), 0x0000FFu);
    // Below the short page the canvas's own button-face fill shows, down to the dividing line.
    for (int y = 22; y <= 80; ++y) EXPECT_EQ(At(i, 60, y), C(kButtonFace)) << y;
    EXPECT_EQ(At(i, 108, 4), 0xFF0000u) << "clock";
    EXPECT_EQ(At(i, 104, 0), 0x0000FFu) << "page shows through the clock's transparent colour";
    // This pixel would be the bottom right corner of a button at columns 109 to 119 and rows 0 to
    // 9.
    EXPECT_EQ(At(i, 119, 9), 0x0000FFu) << "no close button";
}

TEST_F(Pictures, SharpeningIsAppliedAndSkippedForAZeroSum) {
    // Left half black, right half white: the sharpened edge overshoots.
    auto edgePage = [] {
        ComPtr<IDispatch> page = NewImageObject();
        EXPECT_EQ(S_OK, com::CallMethod(page.get(), "Create", {Variant(240), Variant(200), Variant(1), Variant(24), Variant(0x808080)}));
        // The two halves are the greys 0x202020 and 0x808080, not the extremes, so sharpening has
        // room to push the values apart at the edge.
        EXPECT_EQ(S_OK, com::CallMethod(page.get(), "DrawRect", {Variant(0), Variant(0), Variant(119), Variant(199), Variant(0x202020)}));
        return page;
    };
    constexpr std::int32_t zero[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    ComPtr<IDispatch> a = edgePage(), b = edgePage();
    // With no border and a matching size the first crop is skipped, and scaling by 120 / 240 moves
    // the edge between columns 119 and 120 to between 59 and 60. The returned canvas is a
    // temporary that lives until Read has finished.
    const wxImage plain = Read(ComposeThumbnail(a.get(), 0, 240, 200, cell_, zero, o_).get());
    const wxImage sharp = Read(ComposeThumbnail(b.get(), 0, 240, 200, cell_, kSharpen, o_).get());
    EXPECT_EQ(At(plain, 20, 40), 0x202020u);
    EXPECT_EQ(At(sharp, 20, 40), 0x202020u) << "flat areas keep their colour";
    EXPECT_NE(At(plain, 60, 40), At(sharp, 60, 40)) << "the edge is sharpened";
    EXPECT_NE(At(plain, 59, 40), At(sharp, 59, 40));
}

TEST_F(Pictures, AFailedStepReturnsNoThumbnail) {
    ComPtr<IDispatch> empty = NewImageObject();  // no picture captured
    // The test asks only for a VbError, whichever step raises it on an object without a picture.
    EXPECT_THROW(ComposeThumbnail(empty.get(), 2, 800, 600, cell_, kSharpen, o_), VbError);
    // The button is needed in the last step, after the page has been scaled and the canvas
    // painted; the exception still means that no canvas is returned.
    o_.closeButton = nullptr;
    ComPtr<IDispatch> page = Page(800, 600);
    try {
        ComposeThumbnail(page.get(), 2, 800, 600, cell_, kSharpen, o_);
        ADD_FAILURE() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), 91);
    }
}

TEST_F(Pictures, SavedPageReadsBackInEveryType) {
    ComPtr<IDispatch> page = Page(64, 48);
    struct Case { int type; const char* ext; wxBitmapType wx; };
    // The number is the type passed to SavePageImage; the wx constant names the decoder for
    // reading back, so a file in the wrong format fails to load.
    const Case cases[] = {{1, "bmp", wxBITMAP_TYPE_BMP}, {2, "gif", wxBITMAP_TYPE_GIF}, {3, "pcx", wxBITMAP_TYPE_PCX},
                          {4, "tga", wxBITMAP_TYPE_TGA}, {5, "jpg", wxBITMAP_TYPE_JPEG}, {6, "tif", wxBITMAP_TYPE_TIFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const std::string file = (dir_ / (std::string("page.") + c.ext)).string();
        ASSERT_EQ(SavePageImage(page.get(), file, static_cast<std::int16_t>(c.type), 100), SaveOutcome::Saved);
        // The temporary file has been renamed, not copied, so nothing is left beside the picture.
        EXPECT_FALSE(std::filesystem::exists(file + ".part"));
        wxImage back(file, c.wx);
        ASSERT_TRUE(back.IsOk());
        EXPECT_EQ(back.GetWidth(), 64);
        EXPECT_EQ(back.GetHeight(), 48);
        // The whole page, border included; JPEG within its loss.
        const int tol = c.type == 5 ? 40 : 0;
        // The corner pixel lies in the blue border and the one at 32,24 in the red middle, so both
        // colours and their channel order are checked.
        EXPECT_NEAR(back.GetRed(0, 0), 0, tol);
        EXPECT_NEAR(back.GetBlue(0, 0), 255, tol);
        EXPECT_NEAR(back.GetRed(32, 24), 255, tol);
        EXPECT_NEAR(back.GetBlue(32, 24), 0, tol);
    }
    // Types such as GIF change the colour depth, but on the clone only, which is why one page can
    // serve all the cases.
    EXPECT_EQ(ImageWidth(page.get()), 64) << "the captured page is left as it was";
}

TEST_F(Pictures, SaveWithoutNameOrPlaceWritesNothingAndSaysSo) {
    ComPtr<IDispatch> page = Page(64, 48);
    EXPECT_EQ(SavePageImage(page.get(), "", 1, 100), SaveOutcome::NoFileName);
    // The directory does not exist, so no temporary file appears and the check for a non-empty
    // file fails.
    EXPECT_EQ(SavePageImage(page.get(), (dir_ / "missing" / "page.bmp").string(), 1, 100), SaveOutcome::NotWritten);
    const auto kept = dir_ / "kept.bmp";
    ASSERT_TRUE(testsupport::WriteFile(kept, "old"));
    // Type 7 is refused before the disk is touched, so the old contents stay and no temporary file
    // is made.
    EXPECT_EQ(SavePageImage(page.get(), kept.string(), 7, 100), SaveOutcome::NotWritten);
    EXPECT_EQ(testsupport::ReadFile(kept), "old");
    EXPECT_FALSE(std::filesystem::exists(kept.string() + ".part"));
}

}  // namespace
}  // namespace tabrelle::thumbs
