#pragma once
// A push button (Ov_CB) as a form holds it: made through COM inside the
// form, given its caption, placed, and heard only for its Click.
#include <functional>
#include <string>

#include "platform/com/com.h"
#include "platform/com/control.h"

class wxWindow;

namespace tabrelle::favorites {

class HostedButton {
public:
    HostedButton() = default;
    ~HostedButton();
    HostedButton(const HostedButton&) = delete;
    HostedButton& operator=(const HostedButton&) = delete;

    // Makes the button in parent at a pixel rectangle; false when the
    // button's module is not registered or refuses.
    bool Create(wxWindow* parent, const std::string& caption, int x, int y, int width, int height);
    bool Made() const { return window_ != nullptr; }
    wxWindow* Window() const { return window_; }
    void SetCaption(const std::string& caption);
    std::string Caption() const;
    void Place(int x, int y, int width, int height);
    void SetFocus();
    // Runs when the user clicks the button or presses it by keyboard.
    std::function<void()> OnClick;

private:
    ComPtr<IControl> control_;
    ComPtr<IDispatch> disp_;
    ComPtr<IDispatch> sink_;
    DWORD cookie_ = 0;
    wxWindow* window_ = nullptr;
};

}  // namespace tabrelle::favorites
