/*
 * Checks the model against a fake host whose measures are fixed, so that expected positions can be
 * worked out by hand. FakeHost writes redraws, focus moves, events and errors into one log string,
 * which lets a test compare their order as well as their number. The Bar fixture initialises a
 * model first and then empties the log. The Interaction tests need no host, because Decide and
 * HoverLabels work without one.
 */
#include "controls/hotkeybar/hotkeybar_model.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

// A fixed measurer: characters are 80 twips wide in the 6.6-point design
// font and 90 in the 7-point font; every text is 195 high.
class FakeHost final : public BarHost {
public:
    // Width depends on length alone: "F12" is 240 in the design font and 270 in the other.
    double TextWidth(const std::string& s) override { return (big ? 90.0 : 80.0) * static_cast<double>(s.size()); }
    double TextHeight(const std::string&) override { return 195; }
    int PxX() override { return 15; }
    int PxY() override { return 15; }
    int FrameHeightPixels() override { return 4; }
    bool Appearance3D() override { return threeD; }
    double BarWidth() override { return width; }
    void SetBarHeight(double t) override { height = t; }
    void Redraw() override { log += "redraw;"; }
    void FocusCtrlBase() override {
        // Stands for a focus that cannot be moved; Trap must turn it into an OnError call.
        if (focusFails) throw BarError{5, "Invalid procedure call or argument"};
        log += "focus;";
    }
    void StartLayoutTimer() override { log += "timer;"; }
    void ShowIllegalTypeMessage() override { log += "illegal;"; }
    void FinishedNormalLayout() override { log += "finished;"; }
    void SizeChanged() override { log += "size;"; }
    void OnError(std::int16_t n, const std::string& d) override { log += "error " + std::to_string(n) + " " + d + ";"; }

    bool big = false, threeD = false, focusFails = false;
    double width = 20000, height = 0;
    std::string log;
};

class Bar : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback runs between the two steps of Initialise, so the base row is measured with
        // 80 twips a character and the keys with 90.
        ASSERT_EQ(Outcome::Done, m.Initialise([&] { host.big = true; }));
        host.log.clear();
    }
    // Takes the key number as hosts count it, from 1.
    Key& K(Row r, int num) { return m.keys[r][num - 1]; }
    // Where the visible keys of one row stand: (number, button left, top).
    std::vector<std::tuple<int, double, double>> Shown(Row r) {
        std::vector<std::tuple<int, double, double>> out;
        for (int i = 0; i < kKeys; ++i)
            if (m.keys[r][i].button.visible) out.emplace_back(i + 1, m.keys[r][i].button.r.left, m.keys[r][i].button.r.top);
        return out;
    }
    // Must be declared before m, which keeps a reference to it.
    FakeHost host;
    BarModel m{host};
};

// h = 2 pxY + 195 = 225; rows at 30 and 270; the "+" ends at 30 + 380 + 140 = 550.
TEST_F(Bar, InitialisationPlacesTheBaseRowAndSizesTheKeys) {
    EXPECT_DOUBLE_EQ(225, m.ctrlBase.r.height);
    EXPECT_DOUBLE_EQ(60 + 4 * 80, m.ctrlBase.r.width);  // measured in the design font
    EXPECT_DOUBLE_EQ(30, m.ctrlBase.r.left);
    EXPECT_DOUBLE_EQ(30, m.ctrlBase.r.top);
    EXPECT_DOUBLE_EQ(270, m.altBase.r.top);
    EXPECT_DOUBLE_EQ(410, m.topPlus.r.left);
    EXPECT_DOUBLE_EQ(60 + 80, m.topPlus.r.width);
    EXPECT_DOUBLE_EQ(270, m.bottomPlus.r.top);
    EXPECT_EQ(550, m.RowStart(kAltRow));
    // Five pixels of gaps: two above, one between the rows, two below; 450 + 75 = 525.
    EXPECT_EQ(2 * 225 + 5 * 15, m.BarHeight());
    EXPECT_DOUBLE_EQ(2 * 225 + 5 * 15, host.height);
    for (Row r : {kCtrlRow, kAltRow})
        for (int n = 1; n <= kKeys; ++n) {
            EXPECT_EQ("F" + std::to_string(n), K(r, n).button.caption);
            EXPECT_FALSE(K(r, n).button.visible);
            EXPECT_DOUBLE_EQ(60 + 3 * 90, K(r, n).button.r.width);  // 7-point font
            EXPECT_DOUBLE_EQ(225, K(r, n).button.r.height);
        }

    // A later call measures in 7 points and touches key button 0 of each row only.
    m.keys[kCtrlRow][0].button.r.width = 1;
    // Odd widths serve as markers: the first must be replaced by 330, this one must survive.
    m.keys[kCtrlRow][5].button.r.width = 2;
    host.threeD = true;
    ASSERT_EQ(Outcome::Done, m.PositionBaseControls());
    EXPECT_DOUBLE_EQ(60 + 4 * 90, m.ctrlBase.r.width);
    EXPECT_DOUBLE_EQ(330, m.keys[kCtrlRow][0].button.r.width);
    EXPECT_DOUBLE_EQ(2, m.keys[kCtrlRow][5].button.r.width);
    // The frame is 4 pixels of 15 twips, so 60 is added twice: 525 + 120 = 645.
    EXPECT_EQ(2 * 225 + 5 * 15 + 2 * 60, m.BarHeight());  // 3-D adds twice the frame
}

TEST_F(Bar, NormalLayoutShowsOnlyKeysWithCaptionsPacked) {
    ASSERT_EQ(Outcome::Done, m.LayoutNormal());
    EXPECT_TRUE(Shown(kCtrlRow).empty());
    EXPECT_TRUE(Shown(kAltRow).empty());
    EXPECT_TRUE(m.ctrlBase.visible && m.altBase.visible && m.bottomPlus.visible);
    EXPECT_EQ("finished;", host.log);  // before the first paint: no redraw, no focus

    m.SetButton(0, 1, "ab", "http://a/");
    m.SetButton(0, 3, "xyz", "http://c/");
    m.SetButton(1, 12, "q", "http://q/");
    host.log.clear();
    ASSERT_EQ(Outcome::Done, m.LayoutNormal());
    // F1 at 550; its caption at 550 + 330 + 15 = 895, 180 wide; F3 at 895 + 180 + 75.
    using T = std::tuple<int, double, double>;
    EXPECT_EQ((std::vector<T>{{1, 550, 30}, {3, 1150, 30}}), Shown(kCtrlRow));
    // Key 12 stands at the row start, since the eleven empty keys before it take up no room.
    EXPECT_EQ((std::vector<T>{{12, 550, 270}}), Shown(kAltRow));
    EXPECT_DOUBLE_EQ(895, K(kCtrlRow, 1).box.r.left);
    EXPECT_DOUBLE_EQ(180, K(kCtrlRow, 1).box.r.width);
    EXPECT_DOUBLE_EQ(195, K(kCtrlRow, 1).box.r.height);
    EXPECT_FALSE(K(kCtrlRow, 2).box.visible);
    EXPECT_FALSE(K(kCtrlRow, 2).button.enabled);

    host.log.clear();
    ASSERT_EQ(Outcome::Done, m.FirstPaint());
    // LayoutNormal runs with the painted flag already set, hence the redraw and focus; SizeChanged
    // comes last, after the height is set.
    EXPECT_EQ("redraw;focus;finished;size;", host.log);
    host.log.clear();
    ASSERT_EQ(Outcome::Done, m.FirstPaint());  // only the first paint lays out
    EXPECT_EQ("", host.log);

    host.focusFails = true;
    ASSERT_EQ(Outcome::Done, m.LayoutNormal());
    // The throw from FocusCtrlBase cuts the layout short, so "finished;" is missing, yet the
    // outcome is Done.
    EXPECT_EQ("redraw;error 5 Invalid procedure call or argument;", host.log);
}

TEST_F(Bar, SingleModifierLayoutsWrapOnceAndRelabel) {
    for (int n = 1; n <= kKeys; ++n) m.SetButton(0, n, "abcd", "u");  // each pair 330 + 15 + 360 + 75
    m.SetButton(1, 7, "alt7", "v");
    m.LayoutNormal();  // gives the caption boxes their widths
    // This is 2889. Key 3 would start at 550 + 1560 = 2110 and needs 330 + 360 + 90 more, which
    // makes 2890 and just fails to fit.
    host.width = 550 + 2 * 780 + 330 + 360 + 90 - 1;  // one twip short for the third key
    host.log.clear();

    ASSERT_EQ(Outcome::Done, m.LayoutCtrlOnly());
    auto row0 = Shown(kCtrlRow);
    ASSERT_EQ(12u, row0.size());
    EXPECT_EQ(std::make_tuple(2, 550.0 + 780, 30.0), row0[1]);
    EXPECT_EQ(std::make_tuple(3, 550.0, 270.0), row0[2]);   // wraps to the bottom row
    // Ten keys, 3 to 12, share the bottom row, so the last starts nine steps on, at 7570, far
    // beyond the bar's width.
    EXPECT_EQ(std::make_tuple(12, 550.0 + 9 * 780, 270.0), row0[11]);  // and never again
    EXPECT_TRUE(Shown(kAltRow).empty());
    EXPECT_FALSE(m.altBase.visible);
    EXPECT_TRUE(m.bottomPlus.visible);
    EXPECT_EQ("CTRL", m.ctrlBase.caption);
    EXPECT_EQ("redraw;timer;", host.log);
    bool en = true;
    m.ButtonEnabled(1, 7, &en);
    // Key 7 of the Alt row has a caption, but the Ctrl layout disables the whole other row.
    EXPECT_FALSE(en);

    ASSERT_EQ(Outcome::Done, m.LayoutAltOnly());
    EXPECT_EQ("ALT", m.ctrlBase.caption);
    // The Alt row takes the top line here, beside the relabelled Ctrl button, and one key needs no
    // second line.
    EXPECT_EQ((std::vector<std::tuple<int, double, double>>{{7, 550, 30}}), Shown(kAltRow));
    EXPECT_TRUE(Shown(kCtrlRow).empty());
    EXPECT_FALSE(m.bottomPlus.visible);

    ASSERT_EQ(Outcome::Done, m.LayoutNormal());
    EXPECT_EQ("CTRL", m.ctrlBase.caption);
    EXPECT_EQ("ALT", m.altBase.caption);
    EXPECT_EQ(12u, Shown(kCtrlRow).size());
    // Back in the normal layout the same key returns to the Alt line at 270.
    EXPECT_EQ(std::make_tuple(7, 550.0, 270.0), Shown(kAltRow)[0]);
}

TEST_F(Bar, SetButtonAndTheReadersCheckTheirArguments) {
    m.SetButton(2, 1, "x", "y");
    EXPECT_EQ("illegal;", host.log);
    EXPECT_EQ("", K(kAltRow, 1).box.text);

    host.log.clear();
    // Done although the number is bad: the error went to OnError and not into the outcome.
    ASSERT_EQ(Outcome::Done, m.SetButton(0, 13, "x", "y"));
    EXPECT_EQ("error 9 Subscript out of range;", host.log);

    // A URL without a caption shows the key until the next layout hides it.
    m.SetButton(1, 3, "", "http://x/");
    EXPECT_TRUE(K(kAltRow, 3).button.visible && K(kAltRow, 3).box.visible);
    m.LayoutNormal();
    EXPECT_FALSE(K(kAltRow, 3).button.visible || K(kAltRow, 3).box.visible);

    m.SetButton(0, 5, "five", "http://5/");
    bool en = false;
    m.ButtonEnabled(0, 5, &en);
    EXPECT_TRUE(en);
    // With both strings empty SetButton switches the key off at once, without a layout.
    m.SetButton(0, 5, "", "");
    m.ButtonEnabled(0, 5, &en);
    EXPECT_FALSE(en);
    EXPECT_FALSE(K(kCtrlRow, 5).box.visible || K(kCtrlRow, 5).box.enabled);

    m.SetButton(1, 7, "seven", "http://7/");
    // A leftover value shows that the readers empty their output before they return for a bad row.
    std::string s = "stale";
    host.log.clear();
    m.ButtonCaption(1, 7, &s);
    EXPECT_EQ("seven", s);
    m.ButtonURL(1, 7, &s);
    EXPECT_EQ("http://7/", s);
    m.ButtonCaption(7, 7, &s);
    EXPECT_EQ("", s);
    m.ButtonURL(7, 7, &s);
    EXPECT_EQ("", s);
    m.ButtonEnabled(7, 7, &en);
    EXPECT_FALSE(en);
    EXPECT_EQ("", host.log);  // a bad row raises nothing
    // Row 0 is valid and number 0 is not, so this reaches KeyAt and is reported as error 9.
    m.ButtonURL(0, 0, &s);
    EXPECT_EQ("", s);
    EXPECT_EQ("error 9 Subscript out of range;", host.log);
}

TEST(Interaction, TableOfInputs) {
    using A = Action;
    struct Case {
        PartKind kind;
        Input input;
        int code;
        std::vector<Action> expect;
    };
    // Code 3 means both buttons down; the entries with it check that the code is compared whole
    // and not bit by bit.
    const Case cases[] = {
        {PartKind::CtrlBase, Input::Press, 1, {A::LayoutCtrlOnly}},
        {PartKind::CtrlBase, Input::Press, 2, {A::ManageHotKeys}},
        {PartKind::CtrlBase, Input::Press, 3, {}},
        {PartKind::CtrlBase, Input::Release, 1, {A::LayoutNormal}},
        {PartKind::CtrlBase, Input::Release, 2, {}},
        {PartKind::AltBase, Input::Press, 1, {A::LayoutAltOnly}},
        {PartKind::AltBase, Input::Press, 2, {A::ManageHotKeys}},
        {PartKind::AltBase, Input::Release, 1, {A::LayoutNormal}},
        {PartKind::KeyButton, Input::Click, 0, {A::ButtonClicked}},
        {PartKind::KeyButton, Input::Press, 1, {}},
        {PartKind::KeyButton, Input::Press, 2, {A::ManageHotKeys}},
        {PartKind::KeyButton, Input::Press, 3, {}},
        {PartKind::CaptionBox, Input::Click, 0, {A::ButtonClicked}},
        {PartKind::CaptionBox, Input::Press, 1, {A::CollapseSelection}},
        {PartKind::CaptionBox, Input::Press, 2, {A::CollapseSelection, A::ManageHotKeys}},
        {PartKind::CaptionBox, Input::Press, 3, {A::CollapseSelection}},
        {PartKind::CaptionBox, Input::Move, 0, {A::Hover}},
        {PartKind::CaptionBox, Input::Release, 2, {A::CollapseSelection}},
        {PartKind::Background, Input::Press, 2, {A::ManageHotKeys}},
        {PartKind::Background, Input::Press, 1, {}},
        {PartKind::PlusLabel, Input::Press, 2, {}},
    };
    // c.kind alone fills Target, so live keeps its default of true; dead parts are checked after
    // the loop.
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, Decide({c.kind}, c.input, c.code))
            << static_cast<int>(c.kind) << "/" << static_cast<int>(c.input) << "/" << c.code;
    EXPECT_TRUE(Decide({PartKind::KeyButton, false}, Input::Click, 0).empty());
    EXPECT_TRUE(Decide({PartKind::CaptionBox, false}, Input::Press, 2).empty());
}

TEST(Interaction, HoverLooksLastUntilATickFindsThePointerGone) {
    HoverLabels h;
    EXPECT_TRUE(h.Move(HoverLabels::Bit(kCtrlRow, 0)));  // starts the timer
    EXPECT_FALSE(h.Move(HoverLabels::Bit(kCtrlRow, 1)));
    EXPECT_FALSE(h.Move(HoverLabels::Bit(kAltRow, 6)));
    // Alt box 6 is bit 12 + 6 = 18.
    EXPECT_EQ((1u << 0) | (1u << 1) | (1u << 18), h.mask());
    std::vector<int> restored;
    auto restore = [&](int bit) { restored.push_back(bit); };
    // Only bit 18 is under the pointer, so bits 0 and 1 are cleared and restored in rising order.
    EXPECT_TRUE(h.Tick([](int bit) { return bit == 18; }, restore));
    EXPECT_EQ((std::vector<int>{0, 1}), restored);
    EXPECT_EQ(1u << 18, h.mask());
    EXPECT_TRUE(h.Tick([](int) { return false; }, restore));
    EXPECT_EQ(0u, h.mask());
    // The tick that clears the last bit still answers true; the timer stops one tick later, when
    // the mask is already empty.
    EXPECT_TRUE(h.timerOn());
    EXPECT_FALSE(h.Tick([](int) { return false; }, restore));  // the next tick stops it
    EXPECT_FALSE(h.timerOn());
    // Once stopped, a new move has to ask for the timer again.
    EXPECT_TRUE(h.Move(3));
}

}  // namespace
}  // namespace dravik
