// The slide show without a window: the step over the link records, the
// countdown, pause and resume, the bands, the toolbar width, the timer
// answer, the save name and the copy that never replaces a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/mainwindow/slideshow_rules.h"
#include "app/mainwindow/slideshow_save.h"

namespace tabrelle::slideshow {
namespace {

// Records: [page, img, img (dup), img?q, PAGE.JPG, javascript...jpg, page]:
// 1, 2 and 4 are shown; 3 (query) and 5 (script) are not.
const std::vector<bool> kRecords = {false, true, true, false, true, false, false};

// Builds one Step input over kRecords. The arguments run: action, record index (-1 stands before
// the first record), number of the current image, mode (0 auto, 1 manual), loop, start page, and
// the record of the image on show (-1 for none).
StepInput In(SlideAction a, std::int32_t index, std::int16_t number, std::int16_t mode, bool loop, bool start,
             std::int32_t shown) {
    StepInput in;
    in.action = a;
    in.isImage = kRecords;
    in.index = index;
    in.number = number;
    // Must agree with the three true entries of kRecords. A test that puts other records in
    // afterwards still carries this 3.
    in.imageCount = 3;
    in.mode = mode;
    in.loop = loop;
    in.atStartPage = start;
    in.shownIndex = shown;
    return in;
}

// Each row hands Step a whole position, so no row depends on the one before it. Next from index 2,
// number 2, passes record 3 and lands on record 4 as number 3: numbers count the shown images,
// indexes count all the records.
TEST(SlideStep, WalksTheRecordsInLinkOrderWithDuplicates) {
    // The rows fill these fields by place, so their order must match the table. A show of -1 means
    // that no new image is loaded, while index tells where the position is left.
    struct Case {
        const char* what;
        StepInput in;
        std::int32_t index, show;
        std::int16_t number;
        std::string status;
        bool beep;
        int endMessage;
        bool endShow;
    };
    // Next from 4 passes 5 and 6 and runs off. Manual mode puts the index back on the shown image,
    // 4, with a beep; started from 6, the very last record, it does so without one. Auto mode
    // without loop goes from 6 to 7, the record count, and ends the show; with loop it begins
    // again at record 1 as number 1. On the start page with no image shown, the end message is 1
    // without loop and 2 with it.
    const std::vector<Case> cases = {
        {"first Next from the start page", In(SlideNext, -1, 0, 1, false, true, -1), 1, 1, 1, "Image Loading...", false, 0, false},
        {"the duplicate follows", In(SlideNext, 1, 1, 1, false, false, 1), 2, 2, 2, "Image Loading...", false, 0, false},
        {"query and script records skipped", In(SlideNext, 2, 2, 1, false, false, 2), 4, 4, 3, "Image Loading...", false, 0, false},
        {"manual Next runs off: stays on the image", In(SlideNext, 4, 3, 1, false, false, 4), 4, -1, 3, "At Last Image.", true, 0, false},
        {"manual Next past the last record", In(SlideNext, 6, 3, 1, false, false, 4), 4, -1, 3, "At Last Image.", false, 0, false},
        {"Previous goes back over skipped records", In(SlidePrevious, 4, 3, 1, false, false, 4), 2, 2, 2, "Image Loading...", false, 0, false},
        {"manual Previous runs off: stays on the image", In(SlidePrevious, 1, 1, 1, false, false, 1), 1, -1, 1, "At First Image.", true, 0, false},
        {"Previous before the first record", In(SlidePrevious, 0, 1, 1, false, false, -1), -1, -1, 1, "At First Image.", true, 0, false},
        {"First", In(SlideFirst, 4, 3, 1, false, false, 4), 1, 1, 1, "Image Loading...", false, 0, false},
        {"Last", In(SlideLast, 1, 1, 1, false, false, 1), 4, 4, 3, "Image Loading...", false, 0, false},
        {"auto at the end, no loop, links follow", In(SlideNext, 4, 3, 0, false, false, 4), 4, -1, 3, "At Last Image.", true, 0, false},
        {"auto past the end, no loop: ends", In(SlideNext, 6, 3, 0, false, false, 4), 7, -1, 3, "", false, 0, true},
        {"auto past the end with loop: wraps", In(SlideNext, 6, 3, 0, true, false, 4), 1, 1, 1, "Image Loading...", false, 0, false},
        {"auto past the end on the start page with loop", In(SlideNext, 6, 0, 0, true, true, -1), 0, -1, 0, "", false, 2, true},
        {"auto past the end on the start page", In(SlideNext, 6, 0, 0, false, true, -1), 7, -1, 0, "", false, 1, true},
    };
    for (const Case& c : cases) {
        // Names the failing row, as the expectations below are the same lines for every case.
        SCOPED_TRACE(c.what);
        const StepResult r = Step(c.in);
        EXPECT_EQ(c.index, r.index);
        EXPECT_EQ(c.show, r.show);
        EXPECT_EQ(c.number, r.number);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.beep, r.beep);
        EXPECT_EQ(c.endMessage, r.endMessage);
        EXPECT_EQ(c.endShow, r.endShow);
    }
}

// A button in the result is optional: a value switches it on or off, an empty one leaves it as it
// is. Calling value() on an empty one throws, so these checks also fail when Step leaves a button
// alone that it has to set.
TEST(SlideStep, ButtonsAndTimerAtTheEnds) {
    // Manual, forward off the end: Next off, Last on; backward: Previous off, First on.
    StepResult r = Step(In(SlideNext, 4, 3, 1, false, false, 4));
    EXPECT_EQ(false, r.buttons.next.value());
    EXPECT_EQ(true, r.buttons.last.value());
    EXPECT_EQ(false, r.buttons.pause.value());
    r = Step(In(SlidePrevious, 1, 1, 1, false, false, 1));
    EXPECT_EQ(false, r.buttons.previous.value());
    EXPECT_EQ(true, r.buttons.first.value());
    // Manual at the very last record: buttons untouched.
    r = Step(In(SlideNext, 6, 3, 1, false, false, 4));
    EXPECT_FALSE(r.buttons.next.has_value());
    // Auto with loop running off the list: the countdown runs once more and
    // the position stays past the end so the next step wraps.
    r = Step(In(SlideNext, 4, 3, 0, true, false, 4));
    EXPECT_TRUE(r.restartTimer);
    // Seven is the record count, one past the last index, 6.
    EXPECT_EQ(7, r.index);
    EXPECT_EQ(true, r.buttons.stop.value());
    EXPECT_EQ(false, r.buttons.first.value());
    // Feeds the returned index 7 back in, as the show's next tick would; the number given, 3,
    // starts over at 1.
    const StepResult wrap = Step(In(SlideNext, r.index, 3, 0, true, false, 4));
    EXPECT_EQ(1, wrap.show);
    EXPECT_EQ(1, wrap.number);
    // Auto without loop running off: Next disabled, timer not restarted.
    r = Step(In(SlideNext, 4, 3, 0, false, false, 4));
    EXPECT_FALSE(r.restartTimer);
    EXPECT_EQ(false, r.buttons.next.value());
}

// The three records hold no image although the image count still says 3, so the expected end comes
// from the records themselves.
TEST(SlideStep, NoImagesEndsTheShowWithCodeThree) {
    StepInput in = In(SlideNext, -1, 0, 1, false, true, -1);
    in.isImage = {false, false, false};
    const StepResult r = Step(in);
    EXPECT_EQ(3, r.endMessage);
    EXPECT_TRUE(r.clearRunning && r.endShow && r.stopTimer);
    // The counter in the text is the index after the walk: from -1 over three records to 3. Code 1
    // leaves the counter out, so the 9 passed on the next line appears nowhere.
    EXPECT_EQ("There are no linked images to display. Debug code=3,\r\nSlideCounter=3", NoImagesMessage(3, r.index));
    EXPECT_EQ("There are no linked images to display. Debug code=1", NoImagesMessage(1, 9));
    StepInput bad = in;
    bad.action = static_cast<SlideAction>(7);
    EXPECT_TRUE(Step(bad).invalidAction);
}

// The second argument is the page that holds the link. An image extension is not enough: the
// scheme decides, in upper or lower case, and a file address passes only when the page is itself a
// file.
TEST(SlideHrefs, OnlyWebAddressesAreShown) {
    EXPECT_TRUE(HrefIsShowable("http://h/a.jpg", "http://h/"));
    EXPECT_TRUE(HrefIsShowable("HTTPS://h/A.JPG", "http://h/"));
    EXPECT_FALSE(HrefIsShowable("javascript:alert(1)//x.jpg", "http://h/"));
    EXPECT_FALSE(HrefIsShowable("data:image/jpeg;base64,x.jpg", "http://h/"));
    EXPECT_FALSE(HrefIsShowable("file:///etc/x.jpg", "http://h/"));
    EXPECT_TRUE(HrefIsShowable("file:///tmp/x.jpg", "file:///tmp/index.html"));
}

// The result is a complete header line with its line end, or an empty string when no header is to
// be sent. Port and query stay; the fragment and the user part are cut.
TEST(SlideHrefs, RefererCarriesNoCredentialsFragmentOrDowngrade) {
    EXPECT_EQ("Referer: http://h:8080/p.html?q=1\r\n", SlideReferer("http://h:8080/p.html?q=1#top", "http://h/a.jpg"));
    EXPECT_EQ("Referer: http://h/p\r\n", SlideReferer("http://user:pw@h/p", "http://h/a.jpg"));
    // A page read over https is not named to an http address; the next line shows that https to
    // https keeps the header.
    EXPECT_EQ("", SlideReferer("https://h/p", "http://h/a.jpg"));
    EXPECT_EQ("Referer: https://h/p\r\n", SlideReferer("https://h/p", "https://h/a.jpg"));
    EXPECT_EQ("", SlideReferer("file:///tmp/p.html", "file:///tmp/a.jpg"));
    // A line break inside the page address would start a second header line, so the whole header
    // is dropped.
    EXPECT_EQ("", SlideReferer("http://h/p\r\nX-Evil: 1", "http://h/a.jpg"));
    // An address without a host gives no header either.
    EXPECT_EQ("", SlideReferer("http:///p", "http://h/a.jpg"));
}

// The caller carries the counter: each tick's result goes into the next call. From 0 with a length
// of 10, ten ticks show 10 down to 1 and the eleventh asks for the step.
TEST(SlideCountdown, CountsDownFromTheLengthThenSteps) {
    std::vector<std::string> shown;
    std::int32_t c = 0;
    // The bound of 20 lets a countdown that never steps fail at the size check instead of looping
    // for ever.
    for (int tick = 0; tick < 20; ++tick) {
        const CountdownTick t = Countdown(c, 10);
        if (t.step) break;
        shown.push_back(t.status);
        c = t.countdown;
    }
    // Stops the test here on a wrong size, since front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(10u, shown.size());
    EXPECT_EQ("10 Seconds to Next Image.", shown.front());
    EXPECT_EQ("1 Seconds to Next Image.", shown.back());
    EXPECT_TRUE(Countdown(10 + 100, 10).step);  // the start's first tick steps at once
    EXPECT_EQ("Image: 2 of 5, Paused", StatusCaption(2, 5, "Paused"));
    // An empty state text leaves out the comma as well.
    EXPECT_EQ("Image: 0 of 0", StatusCaption(0, 0, ""));
}

// The three values are timer on, blinker on and pause tag. Together they tell the situations
// apart: timer on is counting, blinker on is paused, both off is loading.
TEST(SlidePause, PauseWhileCountingWhileLoadingAndResume) {
    // Counting: the countdown stops, "Paused", blinker on.
    ButtonEffect e = PressPause({true, false, ""});
    EXPECT_FALSE(e.state.timerEnabled);
    EXPECT_TRUE(e.state.blinkerEnabled && e.showPaused && e.stopDisabled);
    EXPECT_EQ("X", e.state.pauseTag);
    // Loading: only the pending tag.
    e = PressPause({false, false, ""});
    // While loading there is no countdown to stop, so the press is only remembered in the tag.
    EXPECT_EQ("X", e.state.pauseTag);
    EXPECT_FALSE(e.state.blinkerEnabled || e.showPaused);
    // Already paused: nothing.
    e = PressPause({false, true, "X"});
    EXPECT_FALSE(e.showPaused);
    // Next resumes where it stood.
    e = PressNextAuto({false, true, "X"});
    // From a pause, Next only takes the pause back: the timer runs again, the tag is cleared, and
    // neither the countdown nor a load is cut short.
    EXPECT_TRUE(e.state.timerEnabled && e.labelVisible);
    EXPECT_FALSE(e.state.blinkerEnabled || e.skipCountdown || e.stopBrowser);
    EXPECT_EQ("", e.state.pauseTag);
    // Next while counting skips; while loading stops the load and skips.
    e = PressNextAuto({true, false, ""});
    EXPECT_TRUE(e.skipCountdown && !e.stopBrowser && e.state.timerEnabled);
    e = PressNextAuto({false, false, ""});
    EXPECT_TRUE(e.skipCountdown && e.stopBrowser);
    // Save pauses a running countdown and refuses otherwise.
    EXPECT_TRUE(PauseForSave({true, false, ""}, e));
    // PauseForSave has overwritten e, so these values are its own and not those of the Next press
    // above.
    EXPECT_TRUE(e.state.blinkerEnabled && e.showPaused);
    EXPECT_FALSE(PauseForSave({false, true, "X"}, e));
    EXPECT_FALSE(PauseForSave({false, false, ""}, e));
}

// Records and results go by position, and bandIndex is the band's place in the list, counted from
// 1. An empty newRow in a result means that the band's row setting is not to be touched, as for
// the first position and for fixed bands.
TEST(SlideBands, RecordAndRestoreWithAFixedBandBeforeANormalOne) {
    // Position order: ToolBar1 (fixed), ToolBar2, URL (hidden), SlideShow.
    const std::vector<BandInfo> before = {
        {"ToolBar1", 1, true, false, 1},
        {"ToolBar2", 2, true, false, 0},
        {"URL", 3, false, true, 0},
        {"SlideShow", 4, true, false, 1},
    };
    const auto rec = RecordBands(before);
    ASSERT_EQ(4u, rec.size());
    EXPECT_EQ(1, rec[0].bandIndex);
    // ToolBar2 itself has no new row; the record gets one because the band before it is fixed.
    EXPECT_EQ(1, rec[1].newRow);   // after the fixed band
    EXPECT_EQ(0, rec[2].visible);  // was hidden
    EXPECT_EQ(1, rec[2].newRow);
    EXPECT_EQ(0, rec[3].visible);  // the show's own band comes back hidden
    // During the show: all hidden, the show's band fixed.
    std::vector<BandInfo> during = before;
    for (auto& b : during) b.visible = b.key == "SlideShow";
    const auto back = RestoreBands(rec, during);
    ASSERT_EQ(4u, back.size());
    EXPECT_TRUE(back[0].visible);
    EXPECT_FALSE(back[0].newRow.has_value());  // first position
    EXPECT_TRUE(back[1].visible);
    EXPECT_EQ(true, back[1].newRow.value());
    EXPECT_FALSE(back[2].visible);
    EXPECT_FALSE(back[3].visible);
    EXPECT_FALSE(back[3].newRow.has_value());  // fixed
    // Bands listed in another order than their positions.
    const std::vector<BandInfo> swapped = {{"A", 2, true, true, 0}, {"B", 1, true, false, 0}};
    // Position 1 belongs to B, second in the list, so the first result has bandIndex 2. A follows
    // with bandIndex 1 and its own new row.
    const auto rs = RestoreBands(RecordBands(swapped), swapped);
    EXPECT_EQ(2, rs[0].bandIndex);
    EXPECT_EQ(1, rs[1].bandIndex);
    EXPECT_EQ(true, rs[1].newRow.value());
    // A band count that changed meanwhile does not read past the records.
    EXPECT_EQ(2u, RestoreBands(RecordBands(swapped), before).size());
}

TEST(SlideToolbar, WidthCountsButtonsWithoutSeparators) {
    // Two of the 11 buttons do not count: 9 * 24 = 216, and 9 * 23 = 207 below.
    EXPECT_EQ(216, ToolbarWidth(11, 24));
    EXPECT_EQ(207, ToolbarWidth(11, 23));
}

// Accepted lengths run from 2 to 3600 seconds after rounding: 2.6 gives 3, but 2.5 gives 2. Text
// that is no plain number, or far too large like 1e20, asks again; an empty answer cancels.
TEST(SlideTimerAnswer, RefusesOutOfRangeRoundsAndAsksAgain) {
    struct Case {
        std::string answer;
        TimerAnswer result;
        std::int32_t seconds;
    };
    const std::vector<Case> cases = {
        {"1", TimerAnswer::TooLow, 0},      {"3601", TimerAnswer::TooHigh, 0}, {"2", TimerAnswer::Accept, 2},
        {"3600", TimerAnswer::Accept, 3600}, {"2.6", TimerAnswer::Accept, 3},  {"2.5", TimerAnswer::Accept, 2},
        {" 15 ", TimerAnswer::Accept, 15},  {"abc", TimerAnswer::Again, 0},   {"", TimerAnswer::Cancel, 0},
        {"1e20", TimerAnswer::Again, 0},    {"0x10", TimerAnswer::Again, 0},  {"-5", TimerAnswer::TooLow, 0},
        {"nan", TimerAnswer::Again, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Starts at 0 for each case, so a refused answer that still delivered seconds would show.
        std::int32_t s = 0;
        EXPECT_EQ(c.result, ParseDisplayLength(c.answer, s));
        EXPECT_EQ(c.seconds, s);
    }
}

// The last segment is taken before decoding, so a decoded "/" cannot split the name again:
// "a%2F..%2F..%2Fx.jpg" becomes "a_.._.._x.jpg". A ".." gives "image" with the extension of the
// cached copy, also when its dots were percent-encoded.
TEST(SlideSaveName, BracketRuleAndSafeNames) {
    struct Case {
        std::string url, cached, name;
    };
    const std::vector<Case> cases = {
        {"http://h/photo[1].jpg", "/c/ab12.jpg", "photo.jpg"},
        {"http://h/img/logo[2].gif?x=1#y", "/c/ab.gif", "logo.gif"},
        {"http://h/a%2F..%2F..%2Fx.jpg", "/c/ab.jpg", "a_.._.._x.jpg"},
        {"http://h/%00.jpg", "/c/ab.jpg", "_.jpg"},
        {"http://h/", "/c/ab.jpg", "image.jpg"},
        {"http://h/..", "/c/ab.png", "image.png"},
        {"http://h/%2E%2E", "/c/ab.png", "image.png"},
        {"http://h/a[b.jpg", "/c/ab.jpg", "a[b.jpg"},
        {"http://h/plain%20name.jpeg", "/c/ab.jpeg", "plain name.jpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.name, SaveNameFor(c.url, c.cached));
    }
    // 300 letters and ".jpg" make 304 bytes; the cut leaves 251 letters before the extension, 255
    // in all.
    const std::string longName = SaveNameFor("http://h/" + std::string(300, 'x') + ".jpg", "/c/a.jpg");
    EXPECT_EQ(255u, longName.size());
    EXPECT_EQ(".jpg", longName.substr(251));
    // A cut never splits a character.
    std::string wide;
    // 150 characters of two bytes make 300 bytes. Beside ".jpg" there is room for 251, an odd
    // number, so whole characters fill at most 250 and the name ends below the limit.
    for (int i = 0; i < 150; ++i) wide += "\xc3\xa9";
    const std::string cut = SafeFileName(wide + ".jpg", ".jpg");
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ(".jpg", cut.substr(cut.size() - 4));
    EXPECT_EQ(0u, (cut.size() - 4) % 2);  // whole two-byte characters only
    EXPECT_EQ("/d/x.jpg", JoinTarget("/d", "x.jpg"));
    EXPECT_EQ("/d/x.jpg", JoinTarget("/d/", "x.jpg"));
}

// Gives each test a fresh folder with a small source file. The process number in its name keeps
// test programs running side by side apart.
class SlideCopy : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("slidecopy-" + std::to_string(::getpid()));
        // Clears what an earlier run under the same process number may have left.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The length is given because the text holds a zero byte, at which a plain char pointer
        // would end. The temporary stream closes at the end of the statement, so the file is
        // complete before a test reads it.
        std::ofstream(dir_ / "src.jpg", std::ios::binary) << std::string("\xff\xd8\x00image\x00bytes", 13);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A file that cannot be opened reads as an empty string, so a comparison of two files means
    // something only once both are known to exist.
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::filesystem::path dir_;
};

// Only the return codes are checked; the system's text in why may differ between machines.
TEST_F(SlideCopy, CopiesOnceAndNeverReplaces) {
    std::string why;
    const std::string target = (dir_ / "out.jpg").string();
    EXPECT_TRUE(FolderUsable(dir_.string()));
    EXPECT_FALSE(FolderUsable("relative/dir"));
    EXPECT_FALSE(FolderUsable((dir_ / "none").string()));
    // An assertion, since the comparison below needs the target to be there.
    ASSERT_EQ(0, CopyExclusive((dir_ / "src.jpg").string(), target, why));
    EXPECT_EQ(Read(dir_ / "src.jpg"), Read(target));
    // A file that is there (also one that appeared after a check) stays.
    std::ofstream(dir_ / "keep.jpg") << "mine";
    EXPECT_EQ(58, CopyExclusive((dir_ / "src.jpg").string(), (dir_ / "keep.jpg").string(), why));
    EXPECT_EQ("mine", Read(dir_ / "keep.jpg"));
    // A link planted under the name is not followed.
    std::filesystem::create_symlink(dir_ / "keep.jpg", dir_ / "link.jpg");
    // Exclusive creation fails on any existing name, a link included. The check after it shows
    // that nothing was written through the link.
    EXPECT_NE(0, CopyExclusive((dir_ / "src.jpg").string(), (dir_ / "link.jpg").string(), why));
    EXPECT_EQ("mine", Read(dir_ / "keep.jpg"));
    // The source exists here, so 76 can only come from the missing folder; the next call turns
    // this round.
    EXPECT_EQ(76, CopyExclusive((dir_ / "src.jpg").string(), (dir_ / "gone" / "x.jpg").string(), why));
    EXPECT_EQ(53, CopyExclusive((dir_ / "nosrc.jpg").string(), (dir_ / "y.jpg").string(), why));
    EXPECT_FALSE(FileExists((dir_ / "y.jpg").string()));
}

TEST_F(SlideCopy, AFailedCopyLeavesNoPartialTarget) {
    // Reading a directory fails after the target was created.
    std::string why;
    const std::string target = (dir_ / "partial.jpg").string();
    // The source is the folder itself: it is neither missing nor is the target there already, so
    // the failure falls under the general code 75.
    EXPECT_EQ(75, CopyExclusive(dir_.string(), target, why));
    EXPECT_FALSE(FileExists(target));
}

}  // namespace
}  // namespace tabrelle::slideshow
