#pragma once
// One push button of a form: the Ov_CB control made through COM, placed
// on the form, with its Click handed to the form.
#include <functional>
#include <string>

#include "platform/com/com.h"
#include "platform/com/control.h"

class wxWindow;

namespace mailer {

class HostedButton {
public:
    HostedButton() = default;
    ~HostedButton();
    HostedButton(const HostedButton&) = delete;
    HostedButton& operator=(const HostedButton&) = delete;

    // Makes the button at the pixel rectangle; its window takes `name`.
    // False when the control is not registered.
    bool Create(wxWindow* parent, const std::string& name, const std::string& caption, int x, int y, int width,
                int height, std::function<void()> onClick);
    wxWindow* Window() const;
    void SetEnabled(bool on);
    void SetToolTip(const std::string& text);
    // Stops the events before the form goes.
    void Detach();

private:
    ComPtr<IControl> control_;
    ComPtr<IDispatch> disp_;
    ComPtr<IDispatch> sink_;
    DWORD cookie_ = 0;
};

}  // namespace mailer
