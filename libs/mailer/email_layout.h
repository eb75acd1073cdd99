#pragma once
// The composer's layout arithmetic, in twips, without a window.

namespace mailer {

struct TwipRect {
    long left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TwipRect&) const = default;
};

// The controls that the layout moves or stretches.
struct ComposerRects {
    TwipRect tbTo, tbcc, tbBcc, tbSubject, tbBody, lbInfo, Label1, Label11, Ov_CB_Send, Ov_CB_Cancel, Ov_CB_Help;
};

constexpr long kMinComposerWidth = 5268;
constexpr long kMinComposerHeight = 5628;

// The controls where the form places them at design time.
ComposerRects ComposerDesign();

// The layout for a window of outer size W by H twips, with frame width f,
// frame height g and caption height c (twips). W and H below the minimum
// are raised to it and given back.
ComposerRects LayoutComposer(const ComposerRects& now, long& W, long& H, long f, long g, long c);

}  // namespace mailer
