/*
 * Feeds a form's key presses and releases to one handler as virtual key codes with a modifier
 * mask. Presses arrive through the form's char hook and releases through the application-wide
 * event filter, and both meet in Dispatch. Its result tells each route whether to swallow the
 * event or let it travel on.
 */
#include "platform/winui/keydispatch.h"

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "platform/webkit/keys.h"

namespace winui {

namespace {
constexpr int kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;

// The browser host control names the window holding its page so.
bool IsPageWindowName(const wxWindow* w) { return w->GetName().StartsWith("TBLWBControl"); }
}  // namespace

int KeyMask(int vk, bool shiftHeld, bool ctrlHeld, bool altHeld, bool pressed) {
    // A modifier's own event overrides the reported state: pressing Ctrl alone gives 2 even if
    // ctrlHeld is false, and releasing it gives 0 even if it is true.
    if (vk == kVkShift) shiftHeld = pressed;
    if (vk == kVkControl) ctrlHeld = pressed;
    if (vk == kVkMenu) altHeld = pressed;
    return (shiftHeld ? kShiftMask : 0) | (ctrlHeld ? kCtrlMask : 0) | (altHeld ? kAltMask : 0);
}

bool IsBrowserHostWindow(const wxWindow* window) {
    if (!window) return false;
    for (const wxWindow* w = window; w; w = w->GetParent()) {
        if (IsPageWindowName(w)) return true;
        if (w->IsTopLevel()) break;
    }
    // Below the window only direct children are checked, which covers a control that wraps its
    // page.
    for (const wxWindow* child : window->GetChildren())
        if (IsPageWindowName(child)) return true;
    return false;
}

KeyDispatcher::~KeyDispatcher() { Detach(); }

void KeyDispatcher::Attach(wxTopLevelWindow* form, Handler handler) {
    // Dropping any earlier form first keeps the filter and the binding from being installed twice.
    Detach();
    form_ = form;
    handler_ = std::move(handler);
    form_->Bind(wxEVT_CHAR_HOOK, &KeyDispatcher::OnCharHook, this);
    wxEvtHandler::AddFilter(this);
    filtering_ = true;
}

void KeyDispatcher::Detach() {
    if (filtering_) {
        wxEvtHandler::RemoveFilter(this);
        filtering_ = false;
    }
    if (form_) form_->Unbind(wxEVT_CHAR_HOOK, &KeyDispatcher::OnCharHook, this);
    form_ = nullptr;
    handler_ = nullptr;
}

bool KeyDispatcher::Dispatch(wxKeyEvent& e, bool down) {
    if (!handler_) return false;
    auto* target = wxDynamicCast(e.GetEventObject(), wxWindow);
    // The event may name the form itself, so the focused window is taken as the one that has the
    // key.
    if (!target || target == form_) {
        if (wxWindow* focus = wxWindow::FindFocus()) target = focus;
    }
    if (IsBrowserHostWindow(target)) return false;
    int code = webbrowser::VirtualKeyOf(e.GetRawKeyCode());
    if (code == 0) return false;
    int shift = KeyMask(code, e.ShiftDown(), e.ControlDown(), e.AltDown(), down);
    // Keep the handler alive while it runs: it may close the form.
    Handler h = handler_;
    h(target, code, shift, down);
    // The handler got code by reference, so zero here means it consumed the key. Its changes to
    // shift go no further.
    return code == 0;
}

void KeyDispatcher::OnCharHook(wxKeyEvent& e) {
    if (!Dispatch(e, true)) e.Skip();
}

int KeyDispatcher::FilterEvent(wxEvent& event) {
    if (event.GetEventType() != wxEVT_KEY_UP || !form_) return Event_Skip;
    auto* w = wxDynamicCast(event.GetEventObject(), wxWindow);
    // The filter sees events of the whole application, so releases in other top-level windows pass
    // untouched.
    if (!w || wxGetTopLevelParent(w) != form_) return Event_Skip;
    return Dispatch(static_cast<wxKeyEvent&>(event), false) ? Event_Processed : Event_Skip;
}

}  // namespace winui
