#pragma once
// What the hot-key windows decide, without a window: the recorder's answer
// to a key press, the list window's rows and layout, and the search of the
// bar for a text that another combination already shows.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tabrelle::hotkeys {

// Shift-state bits of a key press.
inline constexpr int kShiftBit = 1, kCtrlBit = 2, kAltBit = 4;
// Key codes the windows look at.
inline constexpr int kKeyShift = 16, kKeyCtrl = 17, kKeyAlt = 18, kKeyEscape = 27, kKeyF4 = 115;

// A toolkit key press as the windows see it: the key code and the shift
// state, with a modifier key counted as held while it is being pressed.
struct KeyPress {
    int code = 0;  // 0: a key the windows do not know
    int shift = 0;
};
KeyPress KeyPressOf(int toolkitCode, bool shiftDown, bool ctrlDown, bool altDown);

// --- The recorder's key press ----------------------------------------------

enum class KeyAction {
    PassOn,             // the key goes on to the focused control
    Help,               // plain F1: open the help, key consumed
    RefuseAltF4,        // the system's close command: refused, key consumed
    Record,             // a combination to check and write, key consumed
    RefuseCombination,  // not a valid combination: refused, key consumed
    Close,              // Shift+Esc: unload the window
};

struct KeyDecision {
    KeyAction action = KeyAction::PassOn;
    bool isAlt = false;
    int n = 0;              // key number of a combination to record
    std::string comboText;  // "<ALT>" or "<CTRL>"
};

KeyDecision DecideRecorderKey(int keyCode, int shift, bool hotKeyRecorded);
// Whether the key stops at the window.
bool Consumes(KeyAction action);

// "<ALT><F3>" / "<CTRL><F3>".
std::string CombinationText(bool isAlt, int n);

// --- Searching the bar -------------------------------------------------------

struct Combination {
    bool isAlt = false;
    int n = 0;
};
// The first combination whose bar value equals text exactly: Alt before
// Ctrl for each key, F1 first. value(type, n) reads the bar (type 1 Alt).
std::optional<Combination> FindOnBar(const std::string& text, const std::function<std::string(int, int)>& value);

// --- The list window's rows ----------------------------------------------------

inline constexpr int kListRows = 24;
inline constexpr int kSystemRow = 7;  // Alt+F4

// Row i (1 to 24): key n = (i + 1) \ 2, Alt on odd rows.
inline int RowKeyNumber(int i) { return (i + 1) / 2; }
inline bool RowIsAlt(int i) { return i % 2 == 1; }

struct ListRow {
    std::string fkey;     // "F<n>" on Alt rows, shown bold; empty on Ctrl rows
    std::string ctrlAlt;  // "<Alt><F<n>>" / "<Ctrl><F<n>>"
    std::string caption;
    std::string url;
    bool bold = false;
};
// caption(type, n) and url(type, n) read the bar.
ListRow MakeListRow(int i, const std::function<std::string(int, int)>& caption,
                    const std::function<std::string(int, int)>& url);

// --- The list window's layout (twips) -------------------------------------------

struct ListMetrics {
    int captionPx = 0;     // caption height
    int frameXPx = 0;      // sizing frame width
    int frameYPx = 0;      // sizing frame height
    int vScrollPx = 0;     // vertical scroll-bar width
};

struct ListLayoutInput {
    double formWidth = 0, formHeight = 0;  // the whole window, frame and caption included
    double closeWidth = 0, closeHeight = 0, helpWidth = 0;
    double listTop = 0, instructionsHeight = 0;
    double fkeyColumn = 0, ctrlAltColumn = 0, captionColumn = 0;
    int twipsPerPixelX = 15, twipsPerPixelY = 15;
    ListMetrics metrics;
};

struct ListLayout {
    double listLeft = 0, listWidth = 0, listHeight = 0;
    double instructionsLeft = 0;
    double closeTop = 0, closeLeft = 0;
    double helpTop = 0, helpLeft = 0;
    double urlColumn = 0;
};
ListLayout LayOutList(const ListLayoutInput& in);

}  // namespace tabrelle::hotkeys
