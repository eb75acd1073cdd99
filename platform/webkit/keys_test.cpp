// Key strokes of the view turned into the messages a host routes.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "platform/webkit/keys.h"

namespace {

using namespace webbrowser;

// The table samples the ranges, the switch and the shifted digits: '&' gives '7', and a dead
// accent, which has no number here, gives 0.
TEST(Keys, VirtualKeysOfCommonKeys) {
    struct Case {
        guint keyval;
        std::uint16_t vk;
    } cases[] = {{GDK_KEY_a, 'A'}, {GDK_KEY_N, 'N'}, {GDK_KEY_7, '7'},   {GDK_KEY_ampersand, '7'},
                 {GDK_KEY_F1, 0x70}, {GDK_KEY_F12, 0x7B}, {GDK_KEY_Shift_R, 0x10}, {GDK_KEY_Control_L, 0x11},
                 {GDK_KEY_Alt_L, 0x12}, {GDK_KEY_Return, 0x0D}, {GDK_KEY_KP_Enter, 0x0D}, {GDK_KEY_Escape, 0x1B},
                 {GDK_KEY_Left, 0x25},  {GDK_KEY_KP_5, 0x65}, {GDK_KEY_period, 0xBE}, {GDK_KEY_dead_acute, 0}};
    for (const auto& c : cases) EXPECT_EQ(VirtualKeyOf(c.keyval), c.vk) << gdk_keyval_name(c.keyval);
}

TEST(Keys, ModifierKeyCountsItselfWhilePressed) {
    EXPECT_EQ(ShiftMaskOf(0, 0x10, true), kMaskShift);
    // GDK still reports Shift as held while Shift is being released, so the key must take its own
    // bit out.
    EXPECT_EQ(ShiftMaskOf(GDK_SHIFT_MASK, 0x10, false), 0);
    EXPECT_EQ(ShiftMaskOf(GDK_CONTROL_MASK | GDK_MOD1_MASK, 'N', true), kMaskCtrl | kMaskAlt);
    EXPECT_EQ(ShiftMaskOf(GDK_CONTROL_MASK, 0x12, true), kMaskCtrl | kMaskAlt);
}

TEST(Keys, PressMakesKeyDownAndCharacterMessages) {
    // 38 is the scan code, expected back in bits 16 to 23 above a repeat count of 1.
    PressMessages plain = PressOf(GDK_KEY_a, 'a', 0, 38);
    EXPECT_EQ(plain.down.message, WM_KEYDOWN);
    EXPECT_EQ(plain.down.wParam, 'A');
    EXPECT_EQ(plain.down.lParam, 1u | (38u << 16));
    ASSERT_TRUE(plain.hasChar);
    EXPECT_EQ(plain.chr.message, WM_CHAR);
    EXPECT_EQ(plain.chr.wParam, static_cast<std::uint32_t>('a'));

    PressMessages ctrlN = PressOf(GDK_KEY_n, 'n', GDK_CONTROL_MASK, 57);
    EXPECT_EQ(ctrlN.down.message, WM_KEYDOWN);
    EXPECT_EQ(ctrlN.down.shiftMask, kMaskCtrl);
    EXPECT_EQ(ctrlN.chr.wParam, 14u) << "Ctrl+N types its control character";

    // Alt without Ctrl turns both the key-down and the character message into their system forms.
    PressMessages altF = PressOf(GDK_KEY_f, 'f', GDK_MOD1_MASK, 41);
    EXPECT_EQ(altF.down.message, WM_SYSKEYDOWN);
    EXPECT_EQ(altF.chr.message, WM_SYSCHAR);

    // The state is 0 because GDK gives it as it was before the press; the mask has Shift all the
    // same, since the key counts itself. With unicode 0 no character message follows.
    PressMessages shift = PressOf(GDK_KEY_Shift_L, 0, 0, 50);
    EXPECT_EQ(shift.down.wParam, 0x10u);
    EXPECT_EQ(shift.down.shiftMask, kMaskShift);
    EXPECT_FALSE(shift.hasChar);

    KeyMessage up = ReleaseOf(GDK_KEY_n, GDK_CONTROL_MASK, 57);
    EXPECT_EQ(up.message, WM_KEYUP);
    EXPECT_EQ(up.shiftMask, kMaskCtrl);
    // Masked first, because the low bits also hold the repeat count and scan code 57.
    EXPECT_EQ(up.lParam & 0xC0000000u, 0xC0000000u);
}

}  // namespace
