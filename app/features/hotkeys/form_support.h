#pragma once
// What both hot-key windows share: the error report of a trapping handler,
// the key press as the windows see it, and the help topics.
#include <string>

#include <wx/event.h>

#include "app/features/hotkeys/hotkey_rules.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"

class wxWindow;

namespace tabrelle::hotkeys {

// Runs a handler; an error inside it is reported under the handler's label
// ("<label>", CR LF, "Error #: ", number, CR LF, description). Returns false
// when it was.
template <typename Fn>
bool Trapped(const std::string& label, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox(label + "\r\nError #: " + std::to_string(e.number) + "\r\n" + e.description, true);
        return false;
    }
}

inline KeyPress KeyPressOf(const wxKeyEvent& e) {
    return KeyPressOf(e.GetKeyCode(), e.ShiftDown(), e.ControlDown(), e.AltDown());
}

inline constexpr const char* kRecorderHelpTopic = "using_hotkeys.htm#To_record_a_Hotkey_shortcut:>main";
inline constexpr const char* kListHelpTopic = "using_hotkeys.htm#To_Use_the_Hotkey_Management_Utility:>main";

// Opens a topic of the help book owned by the window, gives the window the
// focus back and reports a book or topic that cannot be opened.
void OpenHelpTopic(wxWindow* owner, const std::string& topic);

}  // namespace tabrelle::hotkeys
