// The composer's layout arithmetic.
#include <gtest/gtest.h>

#include "libs/mailer/email_layout.h"

namespace {

using mailer::TwipRect;

TEST(ComposerLayout, StretchesToTheWindowAndKeepsItsMinimum) {
    const long f = 60, g = 60, c = 285;
    // The first size is large enough and stays; the others touch the minimum of 5268 by 5628,
    // where an equal side is kept and 5627, one twip short, is raised.
    struct Case {
        long W, H, wantW, wantH;
    } cases[] = {{8000, 7000, 8000, 7000}, {3000, 3000, 5268, 5628}, {5268, 9000, 5268, 9000}, {9000, 5627, 9000, 5628}};
    for (const Case& k : cases) {
        long W = k.W, H = k.H;
        // LayoutComposer changes W and H in place, so the widths expected below count from the
        // adjusted values, not from k.
        const auto r = mailer::LayoutComposer(mailer::ComposerDesign(), W, H, f, g, c);
        SCOPED_TRACE(std::to_string(k.W) + "x" + std::to_string(k.H));
        EXPECT_EQ(k.wantW, W);
        EXPECT_EQ(k.wantH, H);
        EXPECT_EQ((TwipRect{600, 240, W - 600 - 240, 288}), r.tbTo);
        EXPECT_EQ(r.tbTo.width, r.tbcc.width);
        EXPECT_EQ(r.tbTo.width, r.tbBcc.width);
        EXPECT_EQ(W - 960 - 240, r.tbSubject.width);
        EXPECT_EQ(W - 120 - 120, r.lbInfo.width);
        EXPECT_EQ(W - 120 - 240, r.Label1.width);
        EXPECT_EQ(W - 120 - 240, r.Label11.width);
        // At 7000 high this is 7000 - 285 - 372 - 240 = 6103, which leaves tbBody a height of 6103
        // - 2760 - 240 = 3103.
        const long sendTop = H - c - 372 - 240;
        EXPECT_EQ((TwipRect{W - 240 - 852, sendTop, 852, 372}), r.Ov_CB_Send);
        EXPECT_EQ((TwipRect{W - 240 - 852 - 852 - 240, sendTop, 852, 372}), r.Ov_CB_Cancel);
        EXPECT_EQ((TwipRect{360, sendTop, 852, 372}), r.Ov_CB_Help);  // keeps its left edge
        EXPECT_EQ((TwipRect{120, 2760, W - 120 - 120, sendTop - 2760 - 240}), r.tbBody);
    }
    // At the design size the boxes keep their design widths.
    long W = 5172 + 2 * f, H = 4956 + c + 2 * g;
    // W is 5172 + 120 = 5292 and stays, but H is 4956 + 285 + 120 = 5361 and is raised to 5628, so
    // only horizontal values are checked.
    const auto r = mailer::LayoutComposer(mailer::ComposerDesign(), W, H, f, g, c);
    EXPECT_EQ(4452, r.tbTo.width);
    EXPECT_EQ(4200, r.Ov_CB_Send.left);
}

}  // namespace
