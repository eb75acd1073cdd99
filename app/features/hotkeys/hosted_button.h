#pragma once
// A push button (the Ov_CB control, made through COM) placed on a form:
// caption, enabled state, focus, size, the form's Esc for its cancel button,
// and its Click.
#include <functional>
#include <string>

#include <wx/gdicmn.h>

#include "platform/com/com.h"
#include "platform/com/control.h"

class wxWindow;

namespace tabrelle::hotkeys {

class ButtonEvents;
class ButtonSite;

class HostedButton {
public:
    HostedButton();
    ~HostedButton();
    HostedButton(const HostedButton&) = delete;
    HostedButton& operator=(const HostedButton&) = delete;

    // Makes the control inside parent at a pixel rectangle; false when the
    // control class is not available. `cancel`: the form's cancel button.
    bool Create(wxWindow* parent, const std::string& caption, const wxRect& rect, bool cancel);

    void SetCaption(const std::string& caption);
    std::string Caption() const;
    void Enable(bool enabled);
    bool IsEnabled() const;
    void SetFocus();
    bool HasFocus() const;
    wxSize GetSize() const;
    void Move(int x, int y);

    // The form passes Esc here; true when the button took it (and clicked).
    bool TakeEscape();

    std::function<void()> OnClick;
    wxWindow* Window() const;

private:
    ComPtr<IControl> control_;
    ComPtr<IDispatch> disp_;
    ComPtr<ButtonEvents> events_;
    ComPtr<ButtonSite> site_;
};

}  // namespace tabrelle::hotkeys
