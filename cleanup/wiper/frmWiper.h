#pragma once
// The wipe dialog: the stores to wipe, the multi-pass choice, the run's
// progress, and OK, Cancel and Help.
#include <wx/dialog.h>

#include <functional>
#include <string>

#include "cleanup/wiper/cWiper.h"
#include "platform/com/control.h"

class wxCheckBox;
class wxStaticText;

namespace wiper {

class frmWiper final : public wxDialog, public IWipeForm {
public:
    struct Events {
        std::function<void()> eDone;
        std::function<void()> eClearURLList;
    };
    frmWiper(wxWindow* parent, Events events);
    ~frmWiper() override;
    // Places the three push buttons; false when the button class cannot be
    // made (the form is then of no use and is destroyed by its owner).
    bool MakeButtons();

    // IWipeForm
    bool Ticked(WipeBox box) const override;
    void SetStatus(const std::string& text) override;

    // Sets a box as code does: its click handler runs when the value changes.
    void SetBox(WipeBox box, bool ticked);
    void SetSuppressCookieWarning(bool on) { suppressCookieWarning_ = on; }
    // Closes the form (the modal loop ends); no event is raised.
    void CloseForm();

    // While a run goes, the buttons and the close box do nothing and the
    // boxes stay as they were when OK was pressed.
    void cbOk_Click();
    void cbCancel_Click() {
        if (!running_) CloseForm();
    }
    void cbHelp_Click();

private:
    struct Button {
        ComPtr<IControl> control;
        ComPtr<IUnknown> sink;
        DWORD cookie = 0;
    };
    wxCheckBox* Box(WipeBox box) const;
    bool MakeButton(Button& b, const char* name, const char* caption, int left, std::function<void()> click);
    void ckCookies_Click();

    Events events_;
    wxCheckBox* ckHistory_ = nullptr;
    wxCheckBox* ckCache_ = nullptr;
    wxCheckBox* ckCookies_ = nullptr;
    wxCheckBox* ckDeep_ = nullptr;
    wxStaticText* lbStatus_ = nullptr;
    Button cbOk_, cbCancel_, cbHelp_;
    bool suppressCookieWarning_ = false;
    bool closed_ = false;
    bool running_ = false;
};

}  // namespace wiper
