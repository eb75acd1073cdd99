#pragma once
// The main window's keyboard decisions in plain code: what the form's
// key-down and key-up, the browser host control's key events and its
// accelerator hook do with one key, and where a key goes by what has the
// focus. The texts the hot keys and the URL box show.
#include <cstdint>
#include <string>
#include <vector>

namespace tabrelle::keys {

// Virtual key codes the handlers name.
constexpr int kKeyLF = 10, kKeyEnter = 13, kKeyShift = 16, kKeyCtrl = 17, kKeyAlt = 18, kKeyEsc = 27,
              kKeyPageUp = 33, kKeyPageDown = 34, kKeyUp = 38, kKeyDown = 40, kKeyD = 68, kKeyF = 70, kKeyH = 72, kKeyI = 73,
              kKeyN = 78, kKeyO = 79, kKeyS = 83, kKeyV = 86, kKeyF1 = 112, kKeyF3 = 114, kKeyF4 = 115, kKeyF5 = 116,
              kKeyF6 = 117, kKeyF12 = 123;
constexpr int kShift = 1, kCtrl = 2, kAlt = 4;
// Key messages of the accelerator hook.
constexpr std::uint32_t kWmKeyDown = 0x0100, kWmKeyUp = 0x0101, kWmChar = 0x0102, kWmSysKeyDown = 0x0104,
                        kWmSysKeyUp = 0x0105, kWmSysChar = 0x0106;

// Hot-key modifiers as HotKeyNavigate takes them, and the bar's button types.
constexpr int kModAlt = 1, kModCtrl = 2;
constexpr int kTypeCtrl = 0, kTypeAlt = 1;
// The bar's button type of a modifier; -1 for any other value.
int ButtonTypeOf(int modifier);

// Texts of the string table these handlers show.
// The alert for a combination with no URL: 115, "<CTRL><F" n "> ", 116.
std::string UnboundHotKeyText(int modifier, int n);

enum class BarLayout { Keep, Normal, CtrlOnly, AltOnly };

enum class KeyAction {
    None,
    HotKey,                 // HotKeyNavigate(hotKey, key, modifier, newPanel)
    NewPanelFromPanel0,     // Ctrl+N in the form: panel 0's address in a new panel
    NewPanelFromActive,     // Ctrl+N in a page: the active panel's address in a new panel
    FindInPage,             // Ctrl+F in the form: the find step of the relay and the panel's Find
    ArmFind,                // Ctrl+F in a page: the relay brings the Find window forward
    RefocusActiveElement,   // Ctrl+V: the relay gives the focus back to the page's element
    FocusURLBox,            // F4
    Reload,                 // F5
    RelayFocusURLBox,       // F6: the relay and the focus to the URL box
    GridThenURLBox,         // Alt+D: the relay, the panel list, then the URL box
    SaveCurrentURL,         // Ctrl+S
    OpenAllSavedURLs,       // Ctrl+O
    AssignHotKey,           // Ctrl+H in a page
    MarkImages,             // Ctrl+I: File's Mark Images, while its item is enabled
    Help,                   // F1
    // The URL box's own keys.
    ArmEnter,               // Enter down: arm its key-up
    SwallowKey,             // key code 10
    RefocusURLBox,          // V: the relay puts the focus back into the box
    SkipListClick,          // list keys: the next pick is the keyboard's
    EnterNavigate,          // Enter up while armed
    RestoreAddress,         // Esc up
    ClearShiftOpen,         // Shift up while armed
};
const char* ActionName(KeyAction a);

struct KeyDecision {
    KeyAction action = KeyAction::None;
    int hotKey = 0;     // 1 to 12
    int modifier = 0;   // kModAlt, kModCtrl
    bool newPanel = false;
    bool consume = false;  // the key is cleared (not passed on)
    BarLayout bar = BarLayout::Keep;
    bool editorFocus = false;  // the hot-key editor's focus timer (when it is loaded)
    bool operator==(const KeyDecision&) const = default;
};

// The form's KeyDown and KeyUp (they see every key of the form's own
// controls first). bandVisible: the hot-key bar's band is shown.
KeyDecision FormKeyDown(int key, int shift, bool bandVisible);
KeyDecision FormKeyUp(int key, int shift, bool bandVisible);
// The form's menu shortcuts (shown beside their items, run from here):
// Ctrl+H and Ctrl+I on their key-down, which they consume.
KeyDecision MenuShortcut(int key, int shift, bool down);
// The browser host control's KeyDown and KeyUp (keys without Shift, Ctrl or
// Alt, and those three keys themselves, while a page has the focus).
KeyDecision BrowserKeyDown(int key, int shift, bool bandVisible);
KeyDecision BrowserKeyUp(int key, int shift, bool bandVisible);
// The accelerator hook (every other key of a page). A key-down that is
// consumed also has its key-up consumed, by the caller; Ctrl+N acts on its
// key-up. Character messages act on nothing.
KeyDecision Accelerator(int key, std::uint32_t message, int shift);
bool IsKeyUpMessage(std::uint32_t message);
bool IsKeyDownMessage(std::uint32_t message);
// Which of the control's events carries a key of a page: its KeyDown/KeyUp
// or the accelerator hook.
bool PageKeyIsAccelerator(int key, int shift);

// The URL box's own KeyDown and KeyUp (after the form's, when the form left
// the key): Enter's key-up as if armed.
KeyDecision URLBoxKey(int key, bool down);

// Where a key goes, by what has the focus.
enum class KeyFocus { URLBox, OtherControl, Page };
struct RoutedKey {
    std::vector<KeyAction> actions;
    bool consumed = false;
    BarLayout bar = BarLayout::Keep;
};
// One key event as the handlers would take it, the URL box's Enter taken as
// armed on its key-up. For the table of keys, not for the handlers.
RoutedKey RouteKey(KeyFocus focus, int key, int shift, bool down, bool bandVisible = true);

}  // namespace tabrelle::keys
