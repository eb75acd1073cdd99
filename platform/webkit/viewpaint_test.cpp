// The area added to a redraw so that a page view is repainted whole.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/webkit/viewpaint.h"

namespace webbrowser {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in PaintRect's own
// namespace; failures then print "x,y WxH".
void PrintTo(const PaintRect& r, std::ostream* os) { *os << r.x << "," << r.y << " " << r.width << "x" << r.height; }
}  // namespace webbrowser

namespace {

using webbrowser::MirroredInView;
using webbrowser::PaintRect;

TEST(ViewRedraw, EachAreaOnTheViewIsMirroredTopToBottomWithinIt) {
    // A view 879x551 at (117,125) of its window.
    const PaintRect view{117, 125, 879, 551};
    struct Case {
        const char* what;
        PaintRect asked;
        std::vector<PaintRect> added;
    };
    // The view's rows end before 125 + 551 = 676. The dialog's block ends at 214 + 271 = 485, so
    // its mirror starts at 125 + (676 - 485) = 316. Clipping comes first: the 200x200 block keeps
    // columns 117 to 200 and rows 125 to 200, hence 83x75 at row 601.
    const Case cases[] = {
        {"a dialog's block in the upper half", {282, 214, 435, 271}, {{282, 316, 435, 271}}},
        {"a block in the lower half", {300, 500, 300, 150}, {{300, 151, 300, 150}}},
        {"the whole view is its own mirror", view, {view}},
        {"the top row goes to the bottom row", {117, 125, 879, 1}, {{117, 675, 879, 1}}},
        {"only the part on the view counts", {0, 0, 200, 200}, {{117, 601, 83, 75}}},
        {"past the right and bottom edges", {900, 600, 300, 300}, {{900, 125, 96, 76}}},
        {"beside the view", {0, 200, 117, 50}, {}},
        {"below the view", {200, 676, 50, 20}, {}},
        {"nothing asked", {300, 300, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MirroredInView({c.asked}, view), c.added);
    }
}

TEST(ViewRedraw, SeveralAreasAreMirroredEachOnItsOwn) {
    const PaintRect view{0, 0, 100, 10};
    // Results keep the input order. The third area starts at column 200, beyond the view's 100,
    // and adds nothing.
    EXPECT_EQ(MirroredInView({{0, 0, 10, 2}, {50, 7, 10, 3}, {200, 0, 5, 5}}, view),
              (std::vector<PaintRect>{{0, 8, 10, 2}, {50, 0, 10, 3}}));
}

}  // namespace
