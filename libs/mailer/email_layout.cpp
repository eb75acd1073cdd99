/*
 * Computes the composer's control rectangles: one function supplies the starting positions, the
 * other returns a copy fitted to a window size.
 */
#include "libs/mailer/email_layout.h"

namespace mailer {

ComposerRects ComposerDesign() {
    ComposerRects r;
    r.tbTo = {600, 240, 4452, 288};
    r.tbcc = {600, 600, 4452, 288};
    r.tbBcc = {600, 960, 4452, 288};
    r.tbSubject = {960, 1800, 4092, 288};
    r.tbBody = {120, 2760, 4932, 1692};
    r.lbInfo = {120, 2280, 4932, 492};
    r.Label1 = {120, 1248, 5052, 204};
    r.Label11 = {120, 1452, 5052, 240};
    r.Ov_CB_Send = {4200, 4440, 852, 372};
    r.Ov_CB_Cancel = {3120, 4440, 852, 372};
    r.Ov_CB_Help = {360, 4560, 852, 372};
    return r;
}

ComposerRects LayoutComposer(const ComposerRects& now, long& W, long& H, long f, long g, long c) {
    if (W < kMinComposerWidth) W = kMinComposerWidth;
    if (H < kMinComposerHeight) H = kMinComposerHeight;
    // Results depend only on the arguments and on fields left unchanged here, so laying out
    // repeatedly does not drift.
    ComposerRects r = now;
    r.tbTo.width = W - r.tbTo.left - 4 * f;
    r.tbcc.width = r.tbTo.width;
    r.tbBcc.width = r.tbTo.width;
    r.tbSubject.width = W - r.tbSubject.left - 4 * f;
    r.tbBody.width = W - r.tbBody.left - 2 * f;
    r.lbInfo.width = W - r.lbInfo.left - 2 * f;
    r.Label1.width = W - r.Label1.left - 4 * f;
    r.Label11.width = W - r.Label11.left - 4 * f;
    // The buttons hang on the right edge, Cancel placed from Send: with W 6000, f 60 and widths of
    // 852, Send.left is 4908 and Cancel.left 3816.
    r.Ov_CB_Send.left = W - 4 * f - r.Ov_CB_Send.width;
    r.Ov_CB_Cancel.left = r.Ov_CB_Send.left - r.Ov_CB_Cancel.width - 4 * f;
    r.Ov_CB_Send.top = H - c - r.Ov_CB_Send.height - 4 * g;
    r.Ov_CB_Cancel.top = r.Ov_CB_Send.top;
    r.Ov_CB_Help.top = r.Ov_CB_Send.top;
    // Needs the new button top, so it comes last.
    r.tbBody.height = r.Ov_CB_Cancel.top - r.tbBody.top - 4 * g;
    return r;
}

}  // namespace mailer
