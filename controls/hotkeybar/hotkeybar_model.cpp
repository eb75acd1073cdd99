/*
 * Works out where the two rows of keys stand, which parts show and what a mouse input means, with
 * measures asked of the host. The base buttons must be positioned first, because the key buttons
 * copy their height and each row starts where its "+" label ends. Layouts then read the texts that
 * SetButton stored and set places and flags. A BarError thrown inside Trap ends the step early but
 * keeps what was already changed.
 */
#include "controls/hotkeybar/hotkeybar_model.h"

#include <limits>

#include "platform/winui/twips.h"

namespace dravik {

namespace {

// Six fits 16 bits, so Trap sends this to OnError and still answers Done; Outcome::Overflow is
// kept for error numbers that do not fit.
BarError Overflow() { return {6, "Overflow"}; }

// VB's CInt: nearest whole number, halves to even, within 16 bits.
std::int16_t ToInt16(double v) {
    // Rounding comes before the range check: 32767.4 becomes 32767 and passes, while 32767.5
    // becomes 32768 and throws.
    long r = winui::RoundHalfEven(v);
    if (r < std::numeric_limits<std::int16_t>::min() || r > std::numeric_limits<std::int16_t>::max())
        throw Overflow();
    return static_cast<std::int16_t>(r);
}

// VB's CLng.
long ToLong(double v) {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) throw Overflow();
    return winui::RoundHalfEven(v);
}

bool ValidType(int type) { return type == kCtrlRow || type == kAltRow; }

void Show(Key& k, bool on) {
    k.button.enabled = on;
    k.button.visible = on;
    k.box.enabled = on;
    k.box.visible = on;
}

}  // namespace

BarError SubscriptOutOfRange() { return {9, "Subscript out of range"}; }

// Catches only BarError; any other exception passes through to the caller.
template <typename Fn>
Outcome BarModel::Trap(Fn fn) {
    try {
        fn();
        return Outcome::Done;
    } catch (const BarError& e) {
        if (e.number < std::numeric_limits<std::int16_t>::min() || e.number > std::numeric_limits<std::int16_t>::max())
            return Outcome::Overflow;
        host_.OnError(static_cast<std::int16_t>(e.number), e.description);
        return Outcome::Done;
    }
}

// Maps the host's 1 to 12 onto index 0 to 11, so 12 gives keys[type][11] while 0 and 13 throw. The
// row is not checked here, so callers must pass it through ValidType first.
Key& BarModel::KeyAt(int type, int num) {
    if (num < 1 || num > kKeys) throw SubscriptOutOfRange();
    return keys[type][num - 1];
}

std::int16_t BarModel::FrameTwips() { return ToInt16(static_cast<double>(host_.FrameHeightPixels()) * host_.PxY()); }

// The bar ends two pixels below the Alt row. With that row at 270, 225 high, and 15 twips a pixel
// this gives 525, plus 120 for a 3-D bar with a 60-twip frame. A value beyond 16 bits throws
// before barHeight_ or the host changes.
void BarModel::SetNaturalHeight(std::int16_t fy) {
    double v = altBase.r.height + altBase.r.top + 2.0 * host_.PxY();
    if (host_.Appearance3D()) v += 2.0 * fy;
    barHeight_ = ToInt16(v);
    host_.SetBarHeight(barHeight_);
}

long BarModel::RowStart(Row row) const {
    const Part& plus = row == kCtrlRow ? topPlus : bottomPlus;
    return ToLong(plus.r.left + plus.r.width);
}

Outcome BarModel::PositionBaseControls() {
    return Trap([&] {
        const double pxX = host_.PxX(), pxY = host_.PxY();
        std::int16_t fy = FrameTwips();
        const double h = 2 * pxY + host_.TextHeight("F12");
        ctrlBase.r.height = h;
        ctrlBase.r.width = 4 * pxX + host_.TextWidth(ctrlBase.caption);
        altBase.r.height = ctrlBase.r.height;
        altBase.r.width = ctrlBase.r.width;
        // Just the first key of each row is sized here; the other eleven get their size by copy in
        // CreateKeyButtons.
        Rect& k0 = keys[kCtrlRow][0].button.r;
        k0.height = h;
        k0.width = 4 * pxX + host_.TextWidth("F12");
        keys[kAltRow][0].button.r.height = h;
        keys[kAltRow][0].button.r.width = k0.width;
        topPlus.r.height = bottomPlus.r.height = h;
        // The horizontal measures here use pxY, as the bar always has.
        topPlus.r.width = 4 * pxY + host_.TextWidth("+");
        bottomPlus.r.width = topPlus.r.width;
        ctrlBase.r.left = 2 * pxY;
        ctrlBase.r.top = 2 * pxY;
        altBase.r.left = 2 * pxY;
        altBase.r.top = ctrlBase.r.height + ctrlBase.r.top + pxY;
        topPlus.r.top = ctrlBase.r.top;
        topPlus.r.left = ctrlBase.r.width + ctrlBase.r.left;
        bottomPlus.r.top = altBase.r.top;
        bottomPlus.r.left = altBase.r.width + altBase.r.left;
        SetNaturalHeight(fy);
    });
}

Outcome BarModel::CreateKeyButtons() {
    return Trap([&] {
        for (ButtonPart* b : {&keys[kCtrlRow][0].button, &keys[kAltRow][0].button, &ctrlBase, &altBase})
            b->cancel = false;
        Rect& k0 = keys[kCtrlRow][0].button.r;
        k0.height = ctrlBase.r.height;
        k0.width = 4 * host_.PxX() + host_.TextWidth("F12");
        keys[kCtrlRow][0].button.visible = false;
        keys[kAltRow][0].button.visible = false;
        keys[kAltRow][0].button.r.height = k0.height;
        keys[kAltRow][0].button.r.width = k0.width;
        for (int i = 1; i < kKeys; ++i) {
            for (int row : {kCtrlRow, kAltRow}) {
                ButtonPart& b = keys[row][i].button;
                // Copies size, caption and flags in one go; the URL and cancel flag are then
                // cleared so that none of the first key's own data stays in the copies.
                b = keys[row][0].button;
                b.visible = false;
                b.cancel = false;
                b.url.clear();
            }
            for (int row : {kCtrlRow, kAltRow}) {
                CaptionBox& box = keys[row][i].box;
                box = keys[row][0].box;
                box.visible = false;
            }
        }
        // Must follow the copying, which would overwrite the captions with that of the first key.
        for (int i = 0; i < kKeys; ++i)
            keys[kCtrlRow][i].button.caption = keys[kAltRow][i].button.caption = "F" + std::to_string(i + 1);
    });
}

// Puts the button at x, its box one pixel to the right, and moves x five pixels past the box. With
// x = 550, a button 330 wide and a text 180 wide, the box stands at 895 and x becomes 1150.
void BarModel::PlaceKey(Key& k, double* x, double top) {
    const double pxX = host_.PxX();
    k.button.r.left = *x;
    k.box.r.left = k.button.r.width + k.button.r.left + pxX;
    k.box.r.width = host_.TextWidth(k.box.text);
    k.box.r.height = host_.TextHeight(k.box.text);
    *x = static_cast<double>(ToLong(k.box.r.left + k.box.r.width + 5 * pxX));
    k.button.r.top = top;
    k.box.r.top = top;
}

Outcome BarModel::LayoutNormal() {
    return Trap([&] {
        double x[2] = {static_cast<double>(RowStart(kCtrlRow)), static_cast<double>(RowStart(kAltRow))};
        const double tops[2] = {ctrlBase.r.top, altBase.r.top};
        ctrlBase.visible = altBase.visible = bottomPlus.visible = true;
        // LayoutSingle relabels this button for the Alt row, so the caption has to be put back.
        ctrlBase.caption = "CTRL";
        altBase.caption = "ALT";
        for (int b = 0; b < kKeys; ++b) {
            keys[kCtrlRow][b].button.cancel = keys[kAltRow][b].button.cancel = false;
            for (int row : {kCtrlRow, kAltRow}) {
                Key& k = keys[row][b];
                // The text alone decides: a key with just a URL, which SetButton shows, is hidden
                // and disabled here.
                if (!k.box.text.empty()) {
                    Show(k, true);
                    k.button.visible = false;  // shown below, once placed
                } else {
                    Show(k, false);
                }
                if (k.button.enabled) PlaceKey(k, &x[row], tops[row]);
            }
            for (int row : {kCtrlRow, kAltRow})
                if (keys[row][b].button.enabled) keys[row][b].button.visible = true;
        }
        if (painted_) {
            host_.Redraw();
            // This may throw, and then FinishedNormalLayout is not reached and OnError is called
            // in its place.
            host_.FocusCtrlBase();
        }
        host_.FinishedNormalLayout();
    });
}

// Shows one row's keys beside the Ctrl button, whichever row it is, and uses the Alt button's line
// for keys that do not fit.
Outcome BarModel::LayoutSingle(Row row) {
    const int other = row == kCtrlRow ? kAltRow : kCtrlRow;
    return Trap([&] {
        double x = static_cast<double>(RowStart(kCtrlRow));
        ctrlBase.caption = row == kCtrlRow ? "CTRL" : "ALT";
        ctrlBase.visible = true;
        altBase.visible = false;
        bottomPlus.visible = false;
        bool wrapped = false;
        for (int d = 0; d < kKeys; ++d) {
            Key& k = keys[row][d];
            Show(k, !k.box.text.empty());
            Show(keys[other][d], false);
            if (!k.button.enabled) continue;
            // Only the first overflow wraps; the bottom row never wraps again.
            if (!wrapped && k.button.r.width + x + k.box.r.width + 6.0 * host_.PxX() > host_.BarWidth()) {
                // The test above counts the box width left by an earlier PlaceKey, as this key is
                // measured only when placed. At x = 2110 with widths 330 and 360 and 90 for gaps
                // it needs 2890, so it wraps in a bar 2889 wide.
                wrapped = true;
                x = static_cast<double>(RowStart(kCtrlRow));
                bottomPlus.visible = true;
            }
            PlaceKey(k, &x, wrapped ? altBase.r.top : ctrlBase.r.top);
        }
        host_.Redraw();
        host_.StartLayoutTimer();
    });
}

Outcome BarModel::FirstPaint() {
    if (painted_) return Outcome::Done;
    std::int16_t fy = 0;
    Outcome o = Trap([&] {
        fy = FrameTwips();
        // Set after the frame measure, so an overflow there leaves the next paint to try again,
        // and before LayoutNormal, which redraws and takes the focus only when it is set.
        painted_ = true;
    });
    // Trap answers Done even for a reported error, so the flag and not the outcome tells whether
    // to go on.
    if (!painted_) return o;
    if ((o = LayoutNormal()) != Outcome::Done) return o;
    return Trap([&] {
        SetNaturalHeight(fy);
        host_.SizeChanged();
    });
}

Outcome BarModel::ButtonCaption(int type, int num, std::string* out) {
    out->clear();
    if (!ValidType(type)) return Outcome::Done;
    return Trap([&] { *out = KeyAt(type, num).box.text; });
}

Outcome BarModel::ButtonURL(int type, int num, std::string* out) {
    out->clear();
    if (!ValidType(type)) return Outcome::Done;
    return Trap([&] { *out = KeyAt(type, num).button.url; });
}

Outcome BarModel::ButtonEnabled(int type, int num, bool* out) {
    *out = false;
    if (!ValidType(type)) return Outcome::Done;
    return Trap([&] { *out = KeyAt(type, num).button.enabled; });
}

// Stores the values and shows or hides the key but does not place it; a new key gets its place at
// the next layout.
Outcome BarModel::SetButton(int type, int num, const std::string& text, const std::string& url) {
    if (!ValidType(type)) {
        host_.ShowIllegalTypeMessage();
        return Outcome::Done;
    }
    return Trap([&] {
        Key& k = KeyAt(type, num);
        k.box.text = text;
        k.button.url = url;
        Show(k, !text.empty() || !url.empty());
    });
}

std::vector<Action> Decide(Target target, Input input, int code) {
    if (!target.live) return {};
    const bool press = input == Input::Press, release = input == Input::Release;
    switch (target.kind) {
        case PartKind::CtrlBase:
        case PartKind::AltBase: {
            const bool ctrl = target.kind == PartKind::CtrlBase;
            if (press && code == 1) return {ctrl ? Action::LayoutCtrlOnly : Action::LayoutAltOnly};
            if (press && code == 2) return {Action::ManageHotKeys};
            if (release && code == 1) return {Action::LayoutNormal};
            return {};
        }
        case PartKind::KeyButton:
            if (input == Input::Click) return {Action::ButtonClicked};
            if (press && code == 2) return {Action::ManageHotKeys};
            return {};
        case PartKind::CaptionBox:
            switch (input) {
                case Input::Click: return {Action::ButtonClicked};
                case Input::Press:
                    if (code == 2) return {Action::CollapseSelection, Action::ManageHotKeys};
                    return {Action::CollapseSelection};
                case Input::Move: return {Action::Hover};
                case Input::Release: return {Action::CollapseSelection};
            }
            return {};
        case PartKind::Background:
            if (press && code == 2) return {Action::ManageHotKeys};
            return {};
        case PartKind::PlusLabel: return {};
    }
    return {};
}

// Answers true just once for each run of the timer; Tick clears timerOn_ when it finds no bit set.
// Bits go up to 23, within the 32-bit mask.
bool HoverLabels::Move(int bit) {
    mask_ |= 1u << bit;
    if (timerOn_) return false;
    timerOn_ = true;
    return true;
}

}  // namespace dravik
