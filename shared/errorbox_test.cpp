/*
 * Tests the error report at three levels: the text alone with a fixed time, the call that reaches
 * a recording prompter, and the real message box answered by a script.
 */
#include "shared/errorbox.h"

#include <gtest/gtest.h>

#include <regex>

#include "shared/errorbox_testing.h"

namespace {

// Stands in for the message box: it keeps the arguments of each call and answers OK at once, so
// nothing waits for a user.
struct Recorder final : errorbox::Prompter {
    struct Call {
        std::string prompt;
        unsigned flags;
        std::string title;
    };
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        calls.push_back({prompt, flags, title});
        return errorbox::vbOK;
    }
    std::vector<Call> calls;
};

TEST(ErrorBoxText, ErrorsCarryTheTimeAndNoticesStayAsTheyAre) {
    struct Case {
        std::string text;
        bool isError;
        std::string shown;
    };
    const Case cases[] = {
        {"x", true, "ERROR - x\r\n\r\nTime of Error:10:04:05"},
        {"", true, "ERROR - \r\n\r\nTime of Error:10:04:05"},
        {"Plain notice\r\nsecond line", false, "Plain notice\r\nsecond line"},
        {"", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, errorbox::ErrorBoxText(c.text, c.isError, "10:04:05")) << c.text;
}

TEST(ShowErrorBox, GoesThroughThePrompterAsAStopBoxTitledError) {
    Recorder rec;
    errorbox::Prompter* old = errorbox::SetPrompter(&rec);
    errorbox::ShowErrorBox("Disk gone", true);
    errorbox::ShowErrorBox("Just so you know", false);
    // The recorder lives on this test's stack, so the former prompter must be back before the test
    // returns.
    errorbox::SetPrompter(old);

    // Stops the test here if a call is missing, since the lines below index both entries.
    ASSERT_EQ(2u, rec.calls.size());
    for (const auto& call : rec.calls) {
        EXPECT_EQ("Error", call.title);
        // The plain notice gets the stop icon as well, because isError affects only the text.
        EXPECT_EQ(errorbox::vbOKOnly | errorbox::vbCritical, call.flags);
    }
    // The time is not known in advance, so only its pattern of three two-digit groups is matched.
    EXPECT_TRUE(std::regex_match(rec.calls[0].prompt,
                                 std::regex("ERROR - Disk gone\r\n\r\nTime of Error:\\d\\d:\\d\\d:\\d\\d")))
        << rec.calls[0].prompt;
    EXPECT_EQ("Just so you know", rec.calls[1].prompt);
}

TEST(ShowErrorBox, ShowsTheSystemMessageBox) {
    companiontesting::StartToolkit();
    // The script must exist before the box opens, because ShowErrorBox does not return until the
    // box is answered.
    companiontesting::MessageBoxScript script;
    errorbox::ShowErrorBox("Registry unreadable", true);  // returns once the script pressed OK
    ASSERT_EQ(1u, script.seen().size());
    const auto& box = script.seen()[0];
    EXPECT_EQ("Error", box.title);
    EXPECT_TRUE(box.errorIcon);
    // Position 0 means the text starts with this; the time after it is left open.
    EXPECT_EQ(0u, box.text.find("ERROR - Registry unreadable\r\n\r\nTime of Error:")) << box.text;
}

}  // namespace
