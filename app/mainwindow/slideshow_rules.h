#pragma once
// What decides in the linked-image slide show, without a window: one step
// over the active panel's link records, the countdown, the pause and resume
// of the toolbar, the cool-bar bands before and after a show, the toolbar's
// width and the answer to "Set AutoMode Timer".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabrelle::slideshow {

enum SlideAction : std::int16_t { SlideNext = 1, SlidePrevious = 2, SlideFirst = 3, SlideLast = 4 };

// ---- which records the show may load ----

// The href may be loaded as a slide: http or https, or file when the show
// started on a file page. Anything else (javascript:, data:, ...) would run
// or show something other than a linked image.
bool HrefIsShowable(const std::string& href, const std::string& startURL);
// "Referer: <page>" CR LF for an http(s) page without user, password or
// control characters, its fragment cut; none from https to http.
std::string SlideReferer(const std::string& parentURL, const std::string& target);

// ---- one step ----

struct StepInput {
    SlideAction action = SlideNext;
    // Per link record: a slide-show image the show may load.
    std::vector<bool> isImage;
    std::int32_t index = -1;   // SlideIndex
    std::int16_t number = 0;   // SlideNumber
    std::int16_t imageCount = 0;
    std::int16_t mode = 0;     // 0 auto, 1 manual
    bool loop = false;         // "Loop in AutoMode" checked
    bool atStartPage = true;   // the panel still shows the start page
    // The record of the image on show (-1 before the first).
    std::int32_t shownIndex = -1;
};

// Button states after a step; unset: left as they are.
struct Buttons {
    std::optional<bool> first, previous, stop, pause, next, last;
};

struct StepResult {
    std::int32_t index = -1;
    std::int16_t number = 0;
    // Record to load, or -1.
    std::int32_t show = -1;
    std::string status;          // "" : none
    bool beep = false;           // 1000 Hz, 100 ms
    int endMessage = 0;          // 1..3: "no linked images" with this debug code
    bool endShow = false;        // EndSlideshow(True) follows
    bool clearRunning = false;   // SlideShowRunning cleared before the end
    bool stopTimer = false;      // TimerSlideShow disabled
    bool restartTimer = false;   // TimerSlideShow at 5 ms, enabled
    bool invalidAction = false;
    Buttons buttons;
};

StepResult Step(const StepInput& in);
// The text of an end message (code 3 carries the index).
std::string NoImagesMessage(int code, std::int32_t index);
// "Image: i of n" and ", text" when text is not empty.
std::string StatusCaption(std::int16_t number, std::int16_t count, const std::string& text);

// ---- the countdown ----

struct CountdownTick {
    std::string status;  // shown when not stepping
    bool step = false;   // disable the timer, countdown 0, SlideNext
    std::int32_t countdown = 0;
};
CountdownTick Countdown(std::int32_t countdown, std::int32_t displayLength);

// ---- the toolbar buttons of an auto show ----

struct AutoState {
    bool timerEnabled = false;    // TimerSlideShow
    bool blinkerEnabled = false;  // TimerSlideShowInfoCaptionBlinker
    std::string pauseTag;         // "X": pause pending or in force
};
struct ButtonEffect {
    AutoState state;
    bool stopBrowser = false;
    bool stopDisabled = false;   // "Stop" disabled
    bool showPaused = false;     // status "Paused"
    bool labelVisible = false;   // lbSSInfo made visible
    int timerInterval = 0;       // set before enabling (0: unchanged)
    bool skipCountdown = false;  // SlideCountdown = length + 100
};
ButtonEffect PressPause(const AutoState& s);
ButtonEffect PressNextAuto(const AutoState& s);
// Save in an auto show: the countdown is paused, or (false) it does not run
// and the save is refused with a beep.
bool PauseForSave(const AutoState& s, ButtonEffect& out);

// ---- the cool-bar bands ----

struct BandInfo {
    std::string key;
    int position = 0;  // 1-based
    bool visible = false;
    bool newRow = false;
    int style = 0;     // 1 fixed size
};
struct SlideBandRecord {
    std::int16_t bandIndex = 0;  // 1-based index in the collection
    std::int16_t visible = 0;
    std::int16_t newRow = 0;
};
// The records by position (index = position - 1).
std::vector<SlideBandRecord> RecordBands(const std::vector<BandInfo>& bands);
// What a band gets back: visible, and new row when it is not first and not
// fixed (nullopt: left alone).
struct BandRestore {
    int bandIndex = 0;
    bool visible = false;
    std::optional<bool> newRow;
};
std::vector<BandRestore> RestoreBands(const std::vector<SlideBandRecord>& records, const std::vector<BandInfo>& bands);

// Width of Toolbar3: buttons minus the three separators, each 1 1/8 button wide.
int ToolbarWidth(int buttonCount, int buttonWidth);

// ---- "Set AutoMode Timer" ----

enum class TimerAnswer { Cancel, Again, TooHigh, TooLow, Accept };
TimerAnswer ParseDisplayLength(const std::string& answer, std::int32_t& seconds);

}  // namespace tabrelle::slideshow
