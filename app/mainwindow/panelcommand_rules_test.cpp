// The per-panel ticks' rules and the panel commands' decisions.
#include <gtest/gtest.h>

#include "app/mainwindow/panelcommand_rules.h"
#include "app/foundation/stringtable.h"

namespace tabrelle::commands {
namespace {

// Names the nine timers of the switch one by one, so a flag changed in the table fails here under
// that timer's error name.
TEST(PanelTicks, WhichDisableFirstAndWhichSkipWhileClosing) {
    struct Case {
        PanelTimer t;
        bool disable, skip;
    };
    for (const Case& c : {Case{PanelTimer::ProgressUpdate, true, false}, Case{PanelTimer::PageFinished, true, false},
                          Case{PanelTimer::EnumLinks, true, true}, Case{PanelTimer::DrawThumb, false, true},
                          Case{PanelTimer::ClearPBar, true, true}, Case{PanelTimer::PageTimeout, true, false},
                          Case{PanelTimer::SingleMode, false, false},
                          Case{PanelTimer::UpdateSinkArray, true, true},
                          Case{PanelTimer::ResetUserClicked, true, false}}) {
        const TickRule r = PanelTickRule(c.t);
        EXPECT_EQ(c.disable, r.disableFirst) << r.errorName;
        EXPECT_EQ(c.skip, r.skipWhileClosing) << r.errorName;
    }
    EXPECT_STREQ("TimerUpdateSinkArray_Timer", PanelTickRule(PanelTimer::UpdateSinkArray).errorName);
}

TEST(Rotation, NextPanelWrapsAfterTheLastAndPastIt) {
    EXPECT_EQ(1, NextRotationPanel(0, 2));
    EXPECT_EQ(0, NextRotationPanel(2, 2));
    EXPECT_EQ(0, NextRotationPanel(5, 2));  // the active panel is past the last
    EXPECT_EQ(0, NextRotationPanel(0, 0));
}

// The calls are independent, as no count is kept between them. Deleting panel 1 is not yet the
// end: finished comes with the following tick, when the number is 0.
TEST(CloseAll, OnePanelPerTickAndOnlyTheLastDeletionRelaysTheList) {
    EXPECT_EQ(3, DecideCloseAllStep(3).deletePanel);
    EXPECT_FALSE(DecideCloseAllStep(3).relayoutGrid);
    EXPECT_TRUE(DecideCloseAllStep(1).relayoutGrid);
    EXPECT_FALSE(DecideCloseAllStep(1).finished);
    EXPECT_TRUE(DecideCloseAllStep(0).finished);
}

// Runs typed answers through the parser and the limits together. A plain number is minutes, so "5"
// is 300 seconds and "1.5" is 90, while "1:75" is invalid because its seconds pass 59.
TEST(IntervalPrompts, AnswersOfBothPrompts) {
    using O = IntervalAnswer::Outcome;
    struct Case {
        IntervalKind kind;
        const char* answer;
        O outcome;
        std::int16_t seconds;
        bool warn;
    };
    const auto R = IntervalKind::Rotation, A = IntervalKind::AutoLoading;
    // The limits are tried from both sides: 4 and 5 seconds for Rotation, 9 and 10 for
    // AutoLoading. "0:30" gives no warning in either, as the warning needs less than 30.
    for (const Case& c : {Case{R, "0:30", O::Accept, 30, false}, Case{R, "0:04", O::Refused, 0, false},
                          Case{R, "0:05", O::Accept, 5, false}, Case{R, "1:75", O::Invalid, 0, false},
                          Case{R, "600:00", O::TooLarge, 0, false}, Case{R, "", O::Silent, 0, false},
                          Case{R, "abc", O::Silent, 0, false}, Case{R, "0:00", O::Invalid, 0, false},
                          Case{R, "1.5", O::Accept, 90, false}, Case{A, "0:20", O::Accept, 20, true},
                          Case{A, "0:09", O::Refused, 0, false}, Case{A, "0:10", O::Accept, 10, true},
                          Case{A, "0:30", O::Accept, 30, false}, Case{A, "5", O::Accept, 300, false}}) {
        const IntervalAnswer a = DecideInterval(c.kind, c.answer);
        EXPECT_EQ(c.outcome, a.outcome) << c.answer;
        // Seconds and warn count only for an accepted answer; in the other rows they are fillers
        // and are not compared.
        if (c.outcome == O::Accept) {
            EXPECT_EQ(c.seconds, a.seconds) << c.answer;
            EXPECT_EQ(c.warn, a.warn) << c.answer;
        }
    }
    EXPECT_STREQ("Please enter a value of more than 5 Seconds! The previous value will be kept!",
                 IntervalPromptFor(R).refusal);
    EXPECT_STREQ("Set Timer for Single Site", IntervalPromptFor(A).title);
    EXPECT_EQ("Error!", StringTableText(148));
}

// Tries the first value on each side of the type range, 0 and 7, and its two ends, 1 and 6, which
// are kept. For the quality, 0 and 101 lie just outside.
TEST(PageImage, StoredChoicesOutsideTheirRangesAndTheFileName) {
    EXPECT_EQ(5, StoredImageType("0"));
    EXPECT_EQ(5, StoredImageType("7"));
    EXPECT_EQ(5, StoredImageType("abc"));
    EXPECT_EQ(1, StoredImageType("1"));
    EXPECT_EQ(6, StoredImageType("6"));
    EXPECT_EQ(100, StoredQuality("0"));
    EXPECT_EQ(100, StoredQuality("101"));
    // Too large for the 16-bit value that the range test works on, and still it has to end at 100.
    EXPECT_EQ(100, StoredQuality("99999"));
    EXPECT_EQ(55, StoredQuality("55"));
    EXPECT_EQ("www_example_com", ImageFileNameFromDomain("www.example.com"));
}

}  // namespace
}  // namespace tabrelle::commands
