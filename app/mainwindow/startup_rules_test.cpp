// Start-up's window-free decisions: first page, hand-off records, the
// association check's timing, the update timer and closing.
#include "app/mainwindow/startup_rules.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tabrelle::startup;

namespace {

// The rows fix an order of precedence: a command line wins over the home page, the home page over
// the saved URLs, and only without either does the first saved URL, or the URL setting when that
// one is empty, become the first page. A saved URL alone, with saved opening off, opens nothing.
TEST(FirstPage, CommandLineHomePageAndSavedURLs) {
    struct Case {
        const char* commandLine;
        bool home, saved;
        const char* firstSaved;
        FirstPageKind kind;
        const char* url;
        bool openSaved;
        int interval, from;
        bool report;
    };
    // Where the saved URLs open besides another first page, they start at index 0 with an interval
    // of 2500. Where the first saved URL is itself the first page, they start at 1 with an
    // interval of 100, so that it is not opened twice.
    const Case cases[] = {
        {"http://a/", false, false, "", FirstPageKind::CommandLine, "http://a/", false, 0, 0, false},
        {"http://a/", true, true, "http://s1/", FirstPageKind::CommandLine, "http://a/", true, 2500, 0, false},
        {"", true, false, "http://s1/", FirstPageKind::HomePage, "", false, 0, 0, false},
        {"", true, true, "", FirstPageKind::HomePage, "", true, 2500, 0, false},
        {"", false, true, "http://s1/", FirstPageKind::FirstSavedURL, "http://s1/", true, 100, 1, false},
        {"", false, true, "", FirstPageKind::URLSetting, "http://setting/", false, 0, 0, true},
        {"", false, false, "http://s1/", FirstPageKind::Nothing, "", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        const FirstPage p = DecideFirstPage(c.commandLine, c.home, c.saved, c.firstSaved, "http://setting/");
        // Names the row's inputs in a failure message, since the checks below look alike for each
        // row.
        SCOPED_TRACE(std::string(c.commandLine) + " home=" + std::to_string(c.home) + " saved=" +
                     std::to_string(c.saved) + " first=" + c.firstSaved);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.url, c.url);
        EXPECT_EQ(p.openSavedURLs, c.openSaved);
        // The interval and the start index count only when saved URLs are to open; the zeros in
        // the other rows are fillers and are not compared.
        if (c.openSaved) {
            EXPECT_EQ(p.savedURLsIntervalMs, c.interval);
            EXPECT_EQ(p.savedURLsFrom, c.from);
        }
        EXPECT_EQ(p.reportEmptyFirst, c.report);
    }
    EXPECT_STREQ(kFirstSavedURLEmpty,
                 "Tabrelle is configured to open the saved URLs upon startup, however the first saved url is empty: "
                 "Instead, the last URL that was manually entered will be opened.");
}

// Lays each unit down low byte first, so 0xD83D becomes the bytes 3D D8. Units must fit in 16
// bits, because higher bits are cut off.
std::vector<unsigned char> Utf16(std::initializer_list<unsigned> units) {
    std::vector<unsigned char> b;
    for (unsigned u : units) {
        b.push_back(static_cast<unsigned char>(u & 0xFF));
        b.push_back(static_cast<unsigned char>(u >> 8));
    }
    return b;
}

TEST(HandOffRecord, KindsLengthsNulAndSurrogates) {
    // No data: brought forward whatever the kind says.
    EXPECT_EQ(DecodeHandOff(55, 0, nullptr).action, HandOffAction::BringToFront);
    EXPECT_EQ(DecodeHandOff(56, 0, nullptr).action, HandOffAction::BringToFront);
    const auto ab = Utf16({'a', 'b'});
    // A length of 0 counts as no data even when the pointer is valid.
    EXPECT_EQ(DecodeHandOff(57, 0, ab.data()).action, HandOffAction::BringToFront);
    // 56 with data: a blank panel; another kind with data: nothing.
    EXPECT_EQ(DecodeHandOff(56, 4, ab.data()).action, HandOffAction::OpenBlank);
    EXPECT_EQ(DecodeHandOff(99, 4, ab.data()).action, HandOffAction::None);

    struct Case {
        std::vector<unsigned char> bytes;
        std::uint32_t cb;
        std::string url;
    };
    auto url = Utf16({'h', 't', 't', 'p', ':', '/', '/', 'x', '/'});
    auto odd = url;
    odd.push_back('Z');  // an odd last byte is dropped
    // The length is in bytes, two to a unit: the nine units of the address give 18, and the row
    // with the extra byte 19. The pair D83D DE00 stands for U+1F600, which is F0 9F 98 80 in
    // UTF-8, while a surrogate without its partner becomes U+FFFD, EF BF BD. The literals are
    // split before "b" because a hex escape would otherwise take the letter in as another digit.
    const Case cases[] = {
        {url, static_cast<std::uint32_t>(url.size()), "http://x/"},
        {odd, static_cast<std::uint32_t>(odd.size()), "http://x/"},
        {Utf16({'a', 0, 'b'}), 6, "a"},                                    // cut at the NUL
        {Utf16({'a', 0xD83D, 0xDE00, 'b'}), 8, "a\xF0\x9F\x98\x80" "b"},  // a pair
        {Utf16({'a', 0xD83D, 'b'}), 6, "a\xEF\xBF\xBD" "b"},               // lone high
        {Utf16({'a', 0xDE00}), 4, "a\xEF\xBF\xBD"},                        // lone low
        {Utf16({'a', 0xD83D}), 4, "a\xEF\xBF\xBD"},                        // high at the end
        {Utf16({0xE9, 0x4E2D}), 4, "\xC3\xA9\xE4\xB8\xAD"},
        {Utf16({'a', 'b', 'c'}), 4, "ab"},  // only cbData counts
    };
    for (const Case& c : cases) {
        const HandOff h = DecodeHandOff(55, c.cb, c.bytes.data());
        EXPECT_EQ(h.action, HandOffAction::OpenURL);
        EXPECT_EQ(h.url, c.url);
    }
    EXPECT_EQ(UnknownMessageText(75), "Uknown message subclassed for RightBox: 75in main form.");
}

TEST(Associations, LimitAndMinutes) {
    struct Case {
        const char* text;
        std::int32_t minutes;
        bool writeBack;
    };
    // A stored 180 is read as 1 and asks to be written back, with or without blanks around it.
    // Text that is no whole number, or too large for 32 bits, also gives 1 but leaves the stored
    // text alone. 0, 60 and a signed +5 are kept as they are.
    for (const Case& c : {Case{"1", 1, false}, Case{"180", 1, true}, Case{" 180 ", 1, true}, Case{"60", 60, false},
                          Case{"abc", 1, false}, Case{"", 1, false}, Case{"2.5", 1, false}, Case{"0", 0, false},
                          Case{"99999999999", 1, false}, Case{"+5", 5, false}}) {
        const AssocLimit l = ReadAssocLimit(c.text);
        EXPECT_EQ(l.minutes, c.minutes) << c.text;
        EXPECT_EQ(l.writeBack, c.writeBack) << c.text;
    }
    // Times are day counts with the time of day as the fraction, so 10:00 is 600 / 1440 of a day.
    // Each whole minute is counted by its boundary, not by 60 elapsed seconds.
    const double day = 46000.0;
    // Calendar minutes: 10:00:59 to 10:01:00 is one minute, 10:00:00 to 10:00:59 none.
    EXPECT_EQ(MinutesBetween(day + (600 * 60 + 59) / 86400.0, day + 601 * 60 / 86400.0), 1);
    EXPECT_EQ(MinutesBetween(day + 600 * 60 / 86400.0, day + (600 * 60 + 59) / 86400.0), 0);
    EXPECT_EQ(MinutesBetween(day + 600 / 1440.0, day + 600 / 1440.0), 0);
    EXPECT_EQ(MinutesBetween(25569.0, 25570.0), 1440);  // 1 January 1970 to the next day
    // Only the sign is fixed for an end that lies before the start.
    EXPECT_LT(MinutesBetween(day + 1, day), 0);
    EXPECT_STREQ(kAssocQuestion,
                 "Tabrelle is not the default browser, Select \"\"Yes\"\" to make Tabrelle the default browser, Select "
                 "\"No\" to keep the current default browser.");
}

TEST(UpdateTimer, CountsTo120ThenWarnsOnlyFor55) {
    std::int16_t ticks = 0;
    int n = 0;
    UpdateTick t;
    // The returned count is fed back in, as the caller must do. The first call gets 0, the 121st
    // gets 120 and reports done.
    do {
        t = StepUpdateCheck(ticks, 5, 50, true);
        ticks = t.ticks;
        ++n;
    } while (!t.done);
    EXPECT_EQ(n, 121);  // 120 counting ticks, then the job
    EXPECT_TRUE(t.showVersionWarning);
    // Starting at 120 makes each of these calls the final tick at once. With 5 as the second
    // argument, 50 and 51 warn but 1 does not; a false last argument suppresses the warning.
    EXPECT_FALSE(StepUpdateCheck(120, 5, 1, true).showVersionWarning);
    EXPECT_TRUE(StepUpdateCheck(120, 5, 51, true).showVersionWarning);
    EXPECT_FALSE(StepUpdateCheck(120, 5, 50, false).showVersionWarning);
    EXPECT_FALSE(StepUpdateCheck(120, 6, 50, true).showVersionWarning);
    EXPECT_FALSE(StepUpdateCheck(120, 11, 0, true).showVersionWarning);
    // The check ends even when there is nothing to warn about, so a loop waiting for done stops
    // for this version too.
    EXPECT_TRUE(StepUpdateCheck(120, 11, 0, true).done);
}

TEST(Closing, Decisions) {
    CloseState s;
    EXPECT_EQ(DecideClose(s), CloseDecision::Refuse);  // start-up still running
    s.startupAborted = true;
    EXPECT_EQ(DecideClose(s), CloseDecision::Proceed);
    // Cleared first, so that the aborted start-up does not account for the next result.
    s = {};
    s.unloadAllowed = true;
    EXPECT_EQ(DecideClose(s), CloseDecision::Proceed);
    // From here the flags pile up without a reset, so each expectation shows that the newly set
    // flag outranks the earlier ones: unloading comes before an open modal dialog, that before a
    // running slide show, and that before a permitted unload.
    s.slideShowRunning = true;
    EXPECT_EQ(DecideClose(s), CloseDecision::EndSlideShow);
    s.modalDialogOpen = true;
    EXPECT_EQ(DecideClose(s), CloseDecision::Defer);
    s.unloading = true;
    EXPECT_EQ(DecideClose(s), CloseDecision::Ignore);
}

TEST(CommandLine, ArgumentsJoinedByBlanks) {
    const char* none[] = {"Tabrelle"};
    const char* two[] = {"Tabrelle", "http://a/?q=1", "x y"};
    // The count includes the program name, which is left out of the result, so a count of 1 gives
    // an empty text. Arguments get no quotes: "x y" is joined as it stands and can no longer be
    // told from two arguments.
    EXPECT_EQ(JoinCommandLine(1, none), "");
    EXPECT_EQ(JoinCommandLine(3, two), "http://a/?q=1 x y");
}

}  // namespace
