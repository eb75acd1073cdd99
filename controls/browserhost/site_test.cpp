// The control site's routing of keys and menus, and the records it hands on.
#include <gtest/gtest.h>

#include "controls/browserhost/site.h"

namespace {

using namespace browserhost;
using namespace webbrowser;

// The two WM_SYSCHAR rows differ only in the mask: with Alt the message skips RouteKey's switch
// and becomes an accelerator, without it the switch has no case for it and gives None.
TEST(SiteKeys, RoutesByMessageModifierAndKey) {
    struct Case {
        std::uint32_t message, key;
        int mask;
        KeyRoute route;
    } cases[] = {
        {WM_KEYDOWN, 'A', 0, KeyRoute::KeyDown},
        {WM_KEYUP, 'A', 0, KeyRoute::KeyUp},
        {WM_CHAR, 'a', 0, KeyRoute::KeyPress},
        {WM_CHAR, 14, kMaskCtrl, KeyRoute::KeyPress},            // a character message is never an accelerator
        {WM_KEYDOWN, 0x10, kMaskShift, KeyRoute::KeyDown},        // Shift alone
        {WM_KEYDOWN, 0x11, kMaskCtrl | kMaskShift, KeyRoute::KeyDown},
        {WM_SYSKEYDOWN, 0x12, kMaskAlt, KeyRoute::KeyDown},
        {WM_SYSKEYUP, 0x12, 0, KeyRoute::KeyUp},
        {WM_KEYDOWN, 'N', kMaskCtrl, KeyRoute::Accelerator},     // Ctrl+N down
        {WM_KEYUP, 'N', kMaskCtrl, KeyRoute::Accelerator},       // ...and up
        {WM_KEYDOWN, 0x70, kMaskShift, KeyRoute::Accelerator},
        {WM_SYSKEYDOWN, 'F', kMaskAlt, KeyRoute::Accelerator},
        {WM_SYSCHAR, 'f', kMaskAlt, KeyRoute::Accelerator},
        {WM_SYSCHAR, 'f', 0, KeyRoute::None},                     // other messages raise nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(RouteKey(c.message, c.key, c.mask), c.route)
            << std::hex << c.message << " " << c.key << " mask " << c.mask;
}

TEST(SiteKeys, OnlyACancelledAcceleratorKeepsTheKeyFromTheEngine) {
    EXPECT_EQ(KeyAnswer(KeyRoute::Accelerator, true), S_OK);
    EXPECT_EQ(KeyAnswer(KeyRoute::Accelerator, false), S_FALSE);
    // Cancel is tried both ways on the four other routes, because there it must not change the
    // answer.
    for (KeyRoute r : {KeyRoute::KeyDown, KeyRoute::KeyUp, KeyRoute::KeyPress, KeyRoute::None}) {
        EXPECT_EQ(KeyAnswer(r, true), S_FALSE);
        EXPECT_EQ(KeyAnswer(r, false), S_FALSE);
    }
}

TEST(SiteMenu, CancelAsksForTheEnginesOwnMenu) {
    EXPECT_EQ(ContextMenuAnswer(false), S_OK) << "left alone, the host's handling suppresses the engine's menu";
    EXPECT_EQ(ContextMenuAnswer(true), S_FALSE);
}

TEST(SiteRecords, PointAndMessageAreLittleEndianRecords) {
    // The negative coordinate shows that the sign survives the cast to unsigned: -1 becomes four
    // 0xFF bytes.
    EXPECT_EQ(PointBytes(0x0102, -1), (std::vector<std::uint8_t>{2, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    KeyMessage m;
    m.message = WM_KEYDOWN;
    m.wParam = 'N';
    m.lParam = 0x00390001;
    m.time = 7;
    m.x = 3;
    m.y = 4;
    // Seven fields of four bytes make 28: the handle starts at 0, message at 4, wParam at 8,
    // lParam at 12, time at 16, x at 20 and y at 24.
    auto b = MsgBytes(0, m);
    ASSERT_EQ(b.size(), 28u);
    // WM_KEYDOWN is 0x0100, so its zero byte precedes the 1.
    EXPECT_EQ(b[4], 0x00);
    EXPECT_EQ(b[5], 0x01);
    EXPECT_EQ(b[8], 'N');
    // Bits 16 to 23 of lParam are the third byte of the field that starts at 12.
    EXPECT_EQ(b[14], 0x39);
    EXPECT_EQ(b[16], 7);
    EXPECT_EQ(b[20], 3);
    EXPECT_EQ(b[24], 4);
}

TEST(SiteChildIds, CountFromTheFirstIdWithoutUpperBound) {
    ChildIds ids;
    EXPECT_EQ(ids.Peek(), 0xE900u);
    // 0xE900 is 59648; 1001 steps lead to 60649, which is 0xECE9.
    for (int i = 0; i < 1001; ++i) ids.Advance();
    EXPECT_EQ(ids.Peek(), 0xECE9u) << "ids past the old range are handed out like any other";
}

}  // namespace
