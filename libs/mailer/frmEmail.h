#pragma once
// The composer: To, Cc, Bcc, subject and text boxes, buttons that fetch
// addresses from the address book, Send, Cancel and Help. It never closes
// itself after Send or Cancel: it raises Unloading and its owner unloads it.
#include <wx/frame.h>

#include <functional>
#include <string>

#include "libs/mailer/email_layout.h"
#include "libs/mailer/ovcb_host.h"
#include "platform/ssubtmr/ssubtmr.h"

class wxStaticText;
class wxTextCtrl;

namespace mailer {

class frmAddressPicker;

// What the window sends with: each window keeps its own.
struct ComposerSettings {
    std::string pageHtml;
    std::string server;
    std::string from;
    bool isHtml = false;
    bool showErrors = true;
};

class frmEmail final : public wxFrame {
public:
    // unloading is the Unloading event; closed tells the owner that the
    // window unloaded itself through its close button.
    frmEmail(std::function<void()> unloading, std::function<void()> closed);
    ~frmEmail() override;

    // Fills the window as SendEMail prepared it and shows it.
    void Fill(const std::string& to, const std::string& subject, const std::string& infoLabel,
              const std::string& bodyText, const ComposerSettings& settings);
    // Unloads and destroys the window; while a send or a pick runs, once it
    // has returned.
    void Unload();
    // The owner lets go: from now on the window releases itself 25 ms
    // after it raised Unloading (at once when that was already raised).
    void ForgetOwner();
    // False when a control could not be made (the button not registered).
    bool Made() const { return made_; }

    // The handlers, as the buttons call them.
    void Ov_CB_To_Click() { Pick(1); }
    void Ov_CB_CC_Click() { Pick(2); }
    void Ov_CB_Bcc_Click() { Pick(3); }
    void Ov_CB_Send_Click();
    void Ov_CB_Cancel_Click();
    void Ov_CB_Help_Click();
    void AddressList(const std::string& list);

private:
    bool Busy() const { return sending_ || pickerOpen_; }
    void Pick(int target);
    void AfterBusy();
    void RaiseUnloading();
    void OnClose(wxCloseEvent& e);
    void OnResize();
    void Place(wxWindow* w, const TwipRect& r);
    void WrapInfo();

    std::function<void()> unloading_, closed_;
    ComposerSettings settings_;
    int PickerTarget_ = 0;
    frmAddressPicker* m_oAddressPicker_ = nullptr;
    ssubtmr::SubclassTimer m_oTimerUnloadAddressForm_;
    ssubtmr::SubclassTimer selfRelease_;
    ComposerRects rects_;
    bool sending_ = false, pickerOpen_ = false;
    bool unloadPending_ = false, closePending_ = false, cancelPending_ = false;
    bool unloadingRaised_ = false, unloaded_ = false;
    bool made_ = true;

    wxTextCtrl *tbTo_ = nullptr, *tbcc_ = nullptr, *tbBcc_ = nullptr, *tbSubject_ = nullptr, *tbBody_ = nullptr;
    wxStaticText *lbInfo_ = nullptr, *Label1_ = nullptr, *Label11_ = nullptr;
    wxString lbInfoText_;
    HostedButton Ov_CB_Bcc_, Ov_CB_CC_, Ov_CB_To_, Ov_CB_Send_, Ov_CB_Cancel_, Ov_CB_Help_;
};

}  // namespace mailer
