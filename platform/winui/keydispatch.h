#pragma once
// The one road by which a form's keys reach its handlers: key-down from the
// form's char hook (it sees every key before the form's controls), key-up
// from an application event filter for the form's windows. Keys pressed in
// a browser host control are left alone: the control reports them itself.
#include <functional>

#include <wx/event.h>
#include <wx/eventfilter.h>

class wxTopLevelWindow;
class wxWindow;

namespace winui {

// Shift mask bits of a key event (1 Shift, 2 Ctrl, 4 Alt).
constexpr int kShiftMask = 1, kCtrlMask = 2, kAltMask = 4;

// The mask a handler sees: the modifiers held, with a modifier key itself
// counted as down on its press and as up on its release.
int KeyMask(int virtualKey, bool shiftHeld, bool ctrlHeld, bool altHeld, bool pressed);

// True when the window is a browser host control's page, or inside one, or
// the control's own window holding it.
bool IsBrowserHostWindow(const wxWindow* window);

class KeyDispatcher : public wxEventFilter {
public:
    // The handler hears the window that has the key, the virtual key code and
    // the mask; it clears keyCode to consume the key.
    using Handler = std::function<void(wxWindow* target, int& keyCode, int& shift, bool down)>;

    KeyDispatcher() = default;
    ~KeyDispatcher() override;
    KeyDispatcher(const KeyDispatcher&) = delete;
    KeyDispatcher& operator=(const KeyDispatcher&) = delete;

    void Attach(wxTopLevelWindow* form, Handler handler);
    void Detach();

    int FilterEvent(wxEvent& event) override;

private:
    void OnCharHook(wxKeyEvent& e);
    // False when the key is left to the control that has it.
    bool Dispatch(wxKeyEvent& e, bool down);

    wxTopLevelWindow* form_ = nullptr;
    Handler handler_;
    bool filtering_ = false;
};

}  // namespace winui
