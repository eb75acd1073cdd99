#pragma once
// A push button (the Ov_CB control, made through COM) placed on a form:
// caption, enabled state, any other property by name, focus, placement,
// the form's Esc for its cancel button, and its Click. The click reaches
// OnClick after the control's own input handling, so it may show boxes,
// let events run or unload the form; a button gone by then drops it.
#include <functional>
#include <string>

#include <wx/gdicmn.h>

#include "platform/com/com.h"
#include "platform/com/control.h"

class wxWindow;

namespace comctl {

class HostedButtonEvents;
class HostedButtonSite;

class HostedButton {
public:
    HostedButton();
    ~HostedButton();
    HostedButton(const HostedButton&) = delete;
    HostedButton& operator=(const HostedButton&) = delete;

    // Makes the control inside parent at a pixel rectangle; false when the
    // control class is not registered or refuses. `cancel`: the form's
    // cancel button (it takes Esc).
    bool Create(wxWindow* parent, const std::string& caption, const wxRect& rect, bool cancel = false);
    bool Made() const { return control_ != nullptr; }

    void SetCaption(const std::string& caption);
    std::string Caption() const;
    void Enable(bool enabled);
    bool IsEnabled() const;
    // Other properties of the control by name; false when refused.
    bool Put(const std::string& name, const Variant& value);
    bool Get(const std::string& name, Variant* value) const;

    void SetFocus();
    bool HasFocus() const;
    wxSize GetSize() const;
    void Move(int x, int y);
    void Place(const wxRect& rect);
    void Show(bool show);

    // The form passes Esc here; true when the button took it (and clicked).
    bool TakeEscape();

    std::function<void()> OnClick;
    wxWindow* Window() const;
    IDispatch* Dispatch() const { return disp_.get(); }

private:
    ComPtr<IControl> control_;
    ComPtr<IDispatch> disp_;
    ComPtr<HostedButtonEvents> events_;
    ComPtr<HostedButtonSite> site_;
};

}  // namespace comctl
