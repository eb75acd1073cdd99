/*
 * Tests the button core against a host that records calls instead of owning a window. The colour,
 * border and painting functions are checked directly with fixed inputs; the Button fixture gives
 * the other tests a control that has its defaults and is already painted. Tests send input to the
 * core and compare the host's log as one string, so the order of events counts as well as their
 * presence. Colour changes show up in pic after another Paint.
 */
#include "controls/button/button_model.h"

#include <gtest/gtest.h>

namespace ovcb {
namespace {

// Answers the core's questions from plain fields that a test can set, and appends each fired event
// to log. MouseDown and MouseUp record the button, MouseMove the shift state; positions are left
// out.
class RecordingHost final : public ButtonHost {
public:
    void Invalidate() override { ++invalidated; }
    void SetModified() override { modified = true; }
    void SetCapture(bool on) override { captured = on; }
    COLORREF SysColor(int index) override {
        switch (index) {
            case COLOR_BTNFACE: return RGB(192, 192, 192);
            case COLOR_BTNTEXT: return RGB(0, 0, 0);
            case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
            case COLOR_BTNSHADOW: return RGB(128, 128, 128);
        }
        // An index outside the four gets a colour none of them has, so a wrong lookup shows in a
        // comparison.
        return RGB(1, 2, 3);
    }
    bool AmbientDisplayAsDefault() override { return isDefault; }
    bool IsCancelButton() override { return isCancel; }
    void FireClick() override { log += "Click;"; }
    void FireKeyDown(std::int16_t k, std::int16_t s) override { log += "KeyDown " + std::to_string(k) + " " + std::to_string(s) + ";"; }
    void FireKeyUp(std::int16_t k, std::int16_t s) override { log += "KeyUp " + std::to_string(k) + " " + std::to_string(s) + ";"; }
    void FireMouseDown(std::int16_t b, std::int16_t, int, int) override { log += "MouseDown " + std::to_string(b) + ";"; }
    void FireMouseMove(std::int16_t, std::int16_t s, int, int) override { log += "MouseMove " + std::to_string(s) + ";"; }
    void FireMouseUp(std::int16_t b, std::int16_t, int, int) override { log += "MouseUp " + std::to_string(b) + ";"; }

    int invalidated = 0;
    bool modified = false, captured = false, isDefault = false, isCancel = false;
    std::string log;
};

std::tuple<int, int, int> Rgb(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

TEST(ButtonColors, ShadowAndHighlightComeFromHsv) {
    Derived grey = DeriveColors(RGB(192, 192, 192));
    EXPECT_EQ(std::make_tuple(45, 45, 45), Rgb(grey.shadow));
    EXPECT_EQ(std::make_tuple(237, 237, 237), Rgb(grey.highlight));

    // Value is 100 and saturation 49, so the shadow has value 25: 63 for blue and 32 for the two
    // weaker channels. The highlight would have value 125 and is capped at 100, with saturation
    // cut to about 12.
    Derived blue = DeriveColors(RGB(128, 128, 255));
    EXPECT_EQ(std::make_tuple(32, 32, 63), Rgb(blue.shadow));
    int h = 0, s = 0, v = 0;
    RgbToHsv(GetRValue(blue.highlight), GetGValue(blue.highlight), GetBValue(blue.highlight), &h, &s, &v);
    EXPECT_EQ(240, h);  // the same blue hue, paler
    EXPECT_EQ(100, v);
    EXPECT_LT(s, 49);

    EXPECT_EQ(std::make_tuple(0, 0, 0), Rgb(DeriveColors(RGB(0, 0, 0)).highlight));
}

// The rows at index 2 and 8 press a button that does not depress: raised without an outline, flat
// with one. The row at index 6 is raised by the default marking alone, with neither the pointer
// nor popOnHover.
TEST(ButtonBorder, ChoiceTable) {
    struct Case {
        BorderInput in;
        Border expect;
    };
    // drawOutline, pressed, depress, hovered, popOnHover, hoverIfDefault, containerDefault
    const Case cases[] = {
        {{false, false, true, false, true, true, false}, Border::Raised},
        {{false, true, true, true, true, true, false}, Border::Sunken},
        {{false, true, false, true, true, true, false}, Border::Raised},
        {{true, false, true, false, true, true, false}, Border::Flat},
        {{true, false, true, true, true, false, false}, Border::Raised},
        {{true, false, true, true, false, false, false}, Border::Flat},
        {{true, false, true, false, false, true, true}, Border::Raised},
        {{true, true, true, true, true, true, true}, Border::Sunken},
        {{true, true, false, true, true, true, true}, Border::Flat},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].expect, ChooseBorder(cases[i].in)) << i;
}

TEST(ButtonBorder, PaintsTheRingLinesAndCutCorners) {
    // The five colours differ from each other, so a pixel tells which part of the painting reached
    // it.
    const COLORREF frame = RGB(1, 1, 1), shadow = RGB(2, 2, 2), light = RGB(3, 3, 3), outline = RGB(4, 4, 4),
                   fill = RGB(9, 9, 9);
    struct Pixel {
        int x, y;
        COLORREF raised, sunken, flat;
    };
    // Width and height differ, so swapping them would be noticed. The lines run from x 2 to 7 and
    // y 2 to 3, which leaves (8, 5) and (9, 4) to the frame.
    const int w = 10, h = 6;
    const Pixel pixels[] = {
        {0, 0, frame, frame, frame},     {1, 0, frame, frame, frame},     {0, 1, frame, frame, frame},
        {9, 5, frame, frame, frame},     {8, 5, frame, frame, frame},     {9, 4, frame, frame, frame},
        {2, 0, light, shadow, outline},  {7, 0, light, shadow, outline},  {0, 3, light, shadow, outline},
        {2, 5, shadow, light, outline},  {9, 2, shadow, light, outline},  {1, 4, shadow, shadow, outline},
        {8, 1, shadow, shadow, outline}, {8, 4, shadow, light, outline},  {1, 1, light, shadow, outline},
        {5, 3, fill, fill, fill},        {2, 2, fill, fill, fill},
    };
    for (Border b : {Border::Raised, Border::Sunken, Border::Flat}) {
        // A fresh picture per border, so no line is left over from the kind before.
        DibImage pic;
        ASSERT_TRUE(pic.CreateBlank(w, h, 1, 24, fill));
        PaintFace(pic, w, h, b, frame, shadow, light, outline);
        for (const Pixel& p : pixels) {
            COLORREF want = b == Border::Raised ? p.raised : b == Border::Sunken ? p.sunken : p.flat;
            EXPECT_EQ(want, pic.GetPixel(p.x, p.y)) << static_cast<int>(b) << " at " << p.x << "," << p.y;
        }
    }
}

// Gives each test its own painted control. host stands before core because core is built with a
// reference to it, and members are built in the order declared.
class Button : public ::testing::Test {
protected:
    void SetUp() override {
        core.InitNew();
        // The first paint computes the derived colours and clears the redraw flag; before it,
        // AmbientDisplayAsDefaultChanged does nothing.
        Paint();
        host.log.clear();
    }
    // The background passed here becomes the frame colour once MaskEnabled is off.
    void Paint() { core.PreparePicture(pic, 40, 20, RGB(50, 60, 70)); }
    RecordingHost host;
    ButtonCore core{host};
    DibImage pic;
};

TEST_F(Button, NewControlHasTheSavedDefaults) {
    PropertyBag bag;
    core.Save(bag);
    const std::pair<const char*, Variant> expect[] = {
        {"BackColor", Variant(static_cast<std::int32_t>(0x8000000F))},
        {"MaskColor", Variant(std::int32_t{0xC0C0C0})},
        {"HoverTextColor", Variant(static_cast<std::int32_t>(0x80000012))},
        {"OutlineColor", Variant(std::int32_t{0})},
        {"MaskEnabled", Variant(true)},
        {"DrawOutline", Variant(false)},
        {"PopOnHover", Variant(true)},
        {"Appearance", Variant(std::int16_t{2})},
        {"Border", Variant(std::int16_t{0})},
        {"DepressWhenClicked", Variant(true)},
        {"HoverIfDefaultButton", Variant(true)},
        {"UseTransparentWindow", Variant(false)},
    };
    for (const auto& [name, value] : expect) {
        // ASSERT ends the test on a missing name, before the next line would dereference null.
        ASSERT_NE(nullptr, bag.Read(name)) << name;
        EXPECT_EQ(value, *bag.Read(name)) << name;
    }
    EXPECT_EQ(RGB(192, 192, 192), core.Resolved(ButtonCore::kBack));  // system button face
    EXPECT_EQ(std::make_tuple(45, 45, 45), Rgb(core.NormalColors().shadow));
    EXPECT_EQ(RGB(192, 192, 192), core.FrameColor());  // the mask colour while masking

    // Round trip, and missing values take their defaults.
    core.SetColor(ButtonCore::kBack, RGB(10, 20, 30));
    core.SetFlag(ButtonCore::kDrawOutline, true);
    core.SetCaption("&Go");
    PropertyBag saved;
    core.Save(saved);
    RecordingHost other;
    ButtonCore copy(other);
    copy.Load(saved);
    EXPECT_EQ(RGB(10, 20, 30), copy.Color(ButtonCore::kBack));
    EXPECT_TRUE(copy.Flag(ButtonCore::kDrawOutline));
    EXPECT_EQ("&Go", copy.Caption());
    // One value is present, one cannot be converted and the rest are missing. copy already held
    // another BackColor, so the default expected below also shows that Load replaces old values.
    PropertyBag partial;
    partial.Write("PopOnHover", Variant(false));
    partial.Write("Enabled", Variant("not a boolean"));
    copy.Load(partial);
    EXPECT_FALSE(copy.Flag(ButtonCore::kPopOnHover));
    EXPECT_TRUE(copy.Flag(ButtonCore::kEnabled));
    EXPECT_EQ(0x8000000Fu, copy.Color(ButtonCore::kBack));
}

TEST_F(Button, DerivedColoursFollowALaterBackColor) {
    core.SetColor(ButtonCore::kBack, RGB(128, 128, 255));
    EXPECT_TRUE(core.RedrawNeeded());
    Paint();
    EXPECT_EQ(std::make_tuple(32, 32, 63), Rgb(core.NormalColors().shadow));
    // (20, 10) is the middle of the 40 by 20 picture, away from the edge, so it shows the fill.
    EXPECT_EQ(RGB(128, 128, 255), pic.GetPixel(20, 10));
    core.SetFlag(ButtonCore::kMaskEnabled, false);
    Paint();
    EXPECT_EQ(RGB(50, 60, 70), core.FrameColor());  // the container's background
}

TEST_F(Button, MouseClickNeedsTheReleaseInside) {
    core.MouseMove(5, 5, 40, 20, false, 0);
    EXPECT_TRUE(core.hovered());
    EXPECT_TRUE(host.captured);
    core.LeftDown(0, 5, 5);
    // x = 60 lies beyond the width of 40, so the press is dropped and the release that follows
    // gives MouseUp without Click.
    core.MouseMove(60, 5, 40, 20, true, 1);  // out with the button held
    EXPECT_FALSE(host.captured);
    EXPECT_FALSE(core.pressed());
    core.LeftUp(0, 60, 5);
    EXPECT_EQ("MouseMove 0;MouseDown 1;MouseMove 1;MouseUp 1;", host.log);

    host.log.clear();
    core.MouseMove(5, 5, 40, 20, true, 1);  // back in with the button held: pressed again
    EXPECT_TRUE(core.pressed());
    core.LeftUp(0, 5, 5);
    EXPECT_EQ("MouseMove 1;Click;MouseUp 1;", host.log);
    // The release ends the hover although the pointer is still inside; the next move there would
    // set it again.
    EXPECT_FALSE(core.hovered());

    host.log.clear();
    core.OtherDown(2, 0, 1, 1);
    core.OtherUp(2, 0, 1, 1);
    EXPECT_EQ("MouseDown 2;MouseUp 2;", host.log);
    EXPECT_FALSE(core.pressed());
}

TEST_F(Button, KeysAndMnemonics) {
    core.KeyDown(kKeySpace, 0, false);
    EXPECT_TRUE(core.pressed());
    core.KeyUp(kKeySpace, 0, false);
    EXPECT_EQ("KeyDown 32 0;Click;KeyUp 32 0;", host.log);

    host.log.clear();
    core.KeyDown('A', kAltMask, true);  // a system key presses nothing
    core.KeyUp('A', kAltMask, true);
    EXPECT_EQ("KeyDown 65 4;KeyUp 65 4;", host.log);

    struct Case {
        bool focused, isDefault, isCancel;
        int key;
        bool clicks;
    };
    // Focus alone is enough for Space, being the default is enough for Enter and for a letter, and
    // Esc asks for the cancel button.
    const Case cases[] = {
        {false, false, false, kKeyEscape, false},  // Esc is the cancel button's only
        {false, true, false, kKeyEscape, false},
        {false, false, true, kKeyEscape, true},
        {false, true, false, kKeyEnter, true},
        {false, false, false, kKeyEnter, false},
        {true, false, false, kKeySpace, true},
        {false, false, false, 'G', false},
        {false, true, false, 'G', true},
    };
    for (const Case& c : cases) {
        // New for each row, as focus and the default state would otherwise carry over.
        RecordingHost h;
        ButtonCore b(h);
        // Without the defaults the button would be disabled, and Mnemonic would refuse every key.
        b.InitNew();
        if (c.focused) b.FocusIn();
        h.isDefault = c.isDefault;
        h.isCancel = c.isCancel;
        EXPECT_EQ(c.clicks, b.Mnemonic(c.key)) << c.key;
        EXPECT_EQ(c.clicks ? "Click;" : "", h.log) << c.key;
    }
}

TEST_F(Button, DisabledButtonRaisesNothing) {
    core.SetFlag(ButtonCore::kEnabled, false);
    // Both answers are true, so that the cleared Enabled flag is the one thing left to stop Esc
    // from clicking.
    host.isDefault = host.isCancel = true;
    core.MouseMove(5, 5, 40, 20, false, 0);
    core.LeftDown(0, 5, 5);
    core.LeftUp(0, 5, 5);
    core.OtherDown(2, 0, 5, 5);
    core.KeyDown(kKeyEnter, 0, false);
    core.KeyUp(kKeyEnter, 0, false);
    core.FocusIn();
    EXPECT_FALSE(core.Mnemonic(kKeyEscape));
    EXPECT_EQ("", host.log);
    EXPECT_FALSE(core.hovered() || core.pressed());
    EXPECT_TRUE(core.CaptionStyle().etched);
}

TEST_F(Button, HoverAndDefaultMarkingChangeTheFace) {
    core.SetColor(ButtonCore::kHoverBack, RGB(128, 128, 255));
    Paint();
    EXPECT_EQ(RGB(192, 192, 192), pic.GetPixel(20, 10));
    core.MouseMove(5, 5, 40, 20, false, 0);
    Paint();
    EXPECT_EQ(RGB(128, 128, 255), pic.GetPixel(20, 10));
    EXPECT_EQ(DeriveColors(RGB(128, 128, 255)).highlight, pic.GetPixel(5, 0));  // raised, hot
    // Moves out first, so that the hot face below comes from the default marking and not from the
    // pointer.
    core.MouseMove(50, 5, 40, 20, false, 0);
    host.isDefault = true;
    core.AmbientDisplayAsDefaultChanged();
    EXPECT_TRUE(core.RedrawNeeded());
    Paint();
    EXPECT_EQ(RGB(128, 128, 255), pic.GetPixel(20, 10));  // hot while the container marks it default
    EXPECT_TRUE(pic.HasMask());
}

}  // namespace
}  // namespace ovcb
