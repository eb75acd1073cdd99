// Laying a page's picture on paper for the print preview.
#include <gtest/gtest.h>

#include "app/mainwindow/printpreview_layout.h"

namespace tabrelle::printpreview {
namespace {

const PageGeometry kA4{210, 297, 10, 10, 10, 10};       // printable 190 x 277
const PageGeometry kA4Wide{297, 210, 10, 10, 10, 10};   // printable 277 x 190

TEST(PreviewLayout, PagesFollowTheHeightOfThePictureScaledToThePrintableWidth) {
    struct Case {
        const char* what;
        PageGeometry page;
        int width, height;
        int pages;
    };
    // 950 pixels over 190 mm: 0.2 mm a pixel, 1385 rows to a page.
    const Case cases[] = {
        {"one row", kA4, 950, 1, 1},
        {"exactly one page", kA4, 950, 1385, 1},
        {"one row more", kA4, 950, 1386, 2},
        {"exactly three pages", kA4, 950, 4155, 3},
        {"three and a row", kA4, 950, 4156, 4},
        {"no picture: one blank page", kA4, 950, 0, 1},
        {"no width: one blank page", kA4, 0, 500, 1},
        {"a narrow picture is enlarged to the width", kA4, 95, 139, 2},
        // 277 mm wide: 0.29158 mm a pixel, 651.6 rows to a page.
        {"landscape", kA4Wide, 950, 4000, 7},
        {"landscape, a short page", kA4Wide, 950, 651, 1},
        // Margins wider than the paper: the whole paper, 1 mm a pixel.
        {"margins leave no room", PageGeometry{100, 100, 10, 10, 60, 60}, 100, 250, 3},
        {"margins leave no height", PageGeometry{100, 100, 50, 50, 0, 0}, 100, 250, 3},
        {"no margins", PageGeometry{100, 100, 0, 0, 0, 0}, 200, 400, 2},
    };
    for (const Case& c : cases) {
        const PreviewLayout l = LayOut(c.page, c.width, c.height);
        EXPECT_EQ(l.pages, c.pages) << c.what;
    }
    const PreviewLayout a4 = LayOut(kA4, 950, 3000);
    EXPECT_DOUBLE_EQ(a4.mmPerPixel, 0.2);
    EXPECT_DOUBLE_EQ(a4.left, 10);
    EXPECT_DOUBLE_EQ(a4.top, 10);
    EXPECT_DOUBLE_EQ(a4.printWidth, 190);
    EXPECT_DOUBLE_EQ(a4.printHeight, 277);
    const PreviewLayout cramped = LayOut(PageGeometry{100, 100, 10, 10, 60, 60}, 100, 250);
    EXPECT_DOUBLE_EQ(cramped.left, 0);
    EXPECT_DOUBLE_EQ(cramped.top, 0);
    EXPECT_DOUBLE_EQ(cramped.printWidth, 100);
}

TEST(PreviewLayout, EachPageShowsTheNextRowsAndTogetherTheyShowThePictureOnce) {
    const PreviewLayout a4 = LayOut(kA4, 950, 3000);
    ASSERT_EQ(a4.pages, 3);
    const std::pair<int, int> expected[] = {{0, 1385}, {1385, 1385}, {2770, 230}};
    for (int p = 1; p <= 3; ++p) {
        const Slice s = SliceOf(a4, 3000, p);
        EXPECT_EQ(s.top, expected[p - 1].first) << p;
        EXPECT_EQ(s.height, expected[p - 1].second) << p;
    }
    for (int p : {0, 4, -1}) EXPECT_EQ(SliceOf(a4, 3000, p).height, 0) << p;

    // Rows to a page that are no whole number: no row lost, none twice.
    for (int height : {4000, 651, 652, 1303, 1304, 9999}) {
        const PreviewLayout wide = LayOut(kA4Wide, 950, height);
        int next = 0;
        for (int p = 1; p <= wide.pages; ++p) {
            const Slice s = SliceOf(wide, height, p);
            EXPECT_EQ(s.top, next) << height << " page " << p;
            EXPECT_GT(s.height, 0) << height << " page " << p;
            EXPECT_LE(s.height, static_cast<int>(wide.rowsPerPage) + 1) << height << " page " << p;
            next = s.top + s.height;
        }
        EXPECT_EQ(next, height);
    }
    // An empty picture: one page with nothing on it.
    const PreviewLayout blank = LayOut(kA4, 950, 0);
    EXPECT_EQ(SliceOf(blank, 0, 1).height, 0);
}

TEST(PreviewLayout, StoredMarginsAreTakenOnlyWhenTheyAreSane) {
    EXPECT_EQ(MarginInches("0.500000"), 0.5);
    EXPECT_EQ(MarginInches("0"), 0.0);
    EXPECT_EQ(MarginInches("10"), 10.0);
    for (const char* bad : {"", "10.5", "-0.1", "abc", "0.5in", "nan", "inf", " 0.5"})
        EXPECT_FALSE(MarginInches(bad).has_value()) << bad;
}

}  // namespace
}  // namespace tabrelle::printpreview
