#pragma once
// What start-up, shutdown, the instance hand-off and the follow-up timers
// decide, in plain code: the first page, the hand-off message, the
// association check's timing, the update timer's tick and whether a close
// request may go on.
#include <cstdint>
#include <string>
#include <vector>

namespace tabrelle::startup {

inline constexpr const char* kProductCaption = "Tabrelle by Corvalen";
inline constexpr std::uint32_t kWM_COPYDATA = 74;

// ---- the first page ----
enum class FirstPageKind { CommandLine, HomePage, FirstSavedURL, URLSetting, Nothing };
struct FirstPage {
    FirstPageKind kind = FirstPageKind::Nothing;
    std::string url;              // what panel 0 is sent to (empty for the home page and Nothing)
    bool openSavedURLs = false;   // OpenSavedURLs follows
    int savedURLsIntervalMs = 0;  // its first interval
    int savedURLsFrom = 0;        // the first saved URL it opens
    bool reportEmptyFirst = false;  // string 104
};
// commandLine: the program's command line; firstSavedURL: the saved-URL
// menu's first entry ("" when it holds none); urlSetting: the URL setting.
FirstPage DecideFirstPage(const std::string& commandLine, bool loadHomePageOnStart, bool loadSavedURLsOnStartup,
                          const std::string& firstSavedURL, const std::string& urlSetting);
// String 104.
extern const char* const kFirstSavedURLEmpty;

// ---- the hand-off message ----
enum class HandOffAction { None, BringToFront, OpenURL, OpenBlank };
struct HandOff {
    HandOffAction action = HandOffAction::None;
    std::string url;  // OpenURL: the URL, cut at its first NUL
};
// A WM_COPYDATA's record: cbData below 1 brings the window forward; 55
// opens its text (UTF-16LE, an odd last byte dropped, a lone surrogate
// replaced) in a new panel; 56 with data opens a blank panel.
HandOff DecodeHandOff(std::uintptr_t dwData, std::uint32_t cbData, const void* lpData);
// The report of a message that is not WM_COPYDATA.
std::string UnknownMessageText(std::uint32_t msg);

// ---- the association check (TimerFixAssociations) ----
// LDBC_Limit as minutes: a whole number; 180 becomes 1 (and is written
// back); text that is no whole number counts as 1.
struct AssocLimit {
    std::int32_t minutes = 1;
    bool writeBack = false;
};
AssocLimit ReadAssocLimit(const std::string& stored);
// Calendar-minute difference from `from` to `to` (dates as days since
// 30 December 1899): the minutes counted on the clock, seconds ignored.
std::int64_t MinutesBetween(double from, double to);
// Strings 107 and 108 and the question's title.
extern const char* const kAssocQuestion;
extern const char* const kAssocQuestionTitle;
extern const char* const kAssocDone;

// ---- the update timer (TimerUpdateCheck) ----
struct UpdateTick {
    std::int16_t ticks = 0;  // the count after this tick
    bool done = false;       // the timer stops: the jobs below run
    bool showVersionWarning = false;
};
UpdateTick StepUpdateCheck(std::int16_t ticks, std::int16_t ieMajor, std::int16_t ieMinor, bool showWarningSetting);

// ---- closing the main window ----
enum class CloseDecision {
    Ignore,        // a close is already running
    Defer,         // one of our modal dialogs is up: the close waits for it
    EndSlideShow,  // refused; the slide show ends
    Refuse,        // start-up has not finished
    Proceed,
};
struct CloseState {
    bool unloading = false;         // Unload is running already
    bool modalDialogOpen = false;   // one of our modal dialogs is up
    bool slideShowRunning = false;
    bool unloadAllowed = false;
    bool startupAborted = false;
};
CloseDecision DecideClose(const CloseState& s);

// ---- the program ----
// The command line: the arguments after the program's name joined by blanks.
std::string JoinCommandLine(int argc, const char* const* argv);

}  // namespace tabrelle::startup
