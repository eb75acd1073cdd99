/*
 * Runs the message window: it collects recipients, sends what was typed and decides when the
 * window may go. Sends and address picks let events run while they wait, so clicks and close
 * requests can arrive in the middle; Busy covers that time, the pending flags note the requests
 * and AfterBusy carries them out. A delivered message or Cancel leads to RaiseUnloading, which
 * asks the owner to unload the window or, without an owner, starts a timer that does. The ways out
 * meet in Unload. Layout is kept in twips and converted when a control is placed.
 */
#include "libs/mailer/frmEmail.h"

#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "libs/mailer/frmAddressPicker.h"
#include "libs/mailer/mEmail.h"
#include "platform/com/com.h"
#include "platform/shell/help.h"
#include "platform/winui/twips.h"
#include "shared/errorbox.h"

namespace mailer {
namespace {

long Tx(long twips) { return winui::TwipsToPixelsX(twips); }
long Ty(long twips) { return winui::TwipsToPixelsY(twips); }

// A system metric in pixels, with the usual value where the toolkit has none.
long Metric(wxSystemMetric which, long usual, wxWindow* w) {
    const int v = wxSystemSettings::GetMetric(which, w);
    return v > 0 ? v : usual;
}

}  // namespace

frmEmail::frmEmail(std::function<void()> unloading, std::function<void()> closed)
    : wxFrame(nullptr, wxID_ANY, "Tabrelle E-Mail Message", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE, "frmEmail"),
      unloading_(std::move(unloading)),
      closed_(std::move(closed)),
      rects_(ComposerDesign()) {
    com::ModuleAddRef();  // the module stays while the window lives
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetClientSize(wxSize(Tx(5172), Ty(4956)));

    // Load.
    m_oTimerUnloadAddressForm_.SetTimerInterval(0);
    // Stops itself first, so it fires once per start. Unload ends the picker's modal loop, which
    // lets Pick go on past ShowModal.
    m_oTimerUnloadAddressForm_.ThatTime = [this] {
        m_oTimerUnloadAddressForm_.SetTimerInterval(0);
        if (m_oAddressPicker_) m_oAddressPicker_->Unload();
    };
    selfRelease_.ThatTime = [this] {
        selfRelease_.SetTimerInterval(0);
        Unload();
    };

    auto box = [this](const char* name, const TwipRect& r, const char* tip, long style = 0) {
        auto* t = new wxTextCtrl(this, wxID_ANY, "", wxPoint(Tx(r.left), Ty(r.top)), wxSize(Tx(r.width), Ty(r.height)),
                                 style, wxDefaultValidator, name);
        t->SetToolTip(tip);
        return t;
    };
    auto label = [this](const char* name, const wxString& text, const TwipRect& r) {
        return new wxStaticText(this, wxID_ANY, text, wxPoint(Tx(r.left), Ty(r.top)),
                                wxSize(Tx(r.width), Ty(r.height)), wxST_NO_AUTORESIZE, name);
    };
    auto button = [this](HostedButton& b, const char* name, const char* caption, const TwipRect& r,
                         void (frmEmail::*handler)(), const char* tip) {
        // Clicks are handled on the next turn, outside the toolkit's event.
        made_ = b.Create(this, name, caption, Tx(r.left), Ty(r.top), Tx(r.width), Ty(r.height),
                         [this, handler] { CallAfter(handler); }) &&
                made_;
        if (tip) b.SetToolTip(tip);
    };

    // In tab order.
    tbTo_ = box("tbTo", rects_.tbTo, "Address to Send E-Mail To");
    tbcc_ = box("tbcc", rects_.tbcc, "Carbon Copy Address to send E-Mail to");
    tbBcc_ = box("tbBcc", rects_.tbBcc,
                 "Blind Carbon Copy address to send e-mail to.  The recipients do not see blind Carbon Copy addresses");
    tbSubject_ = box("tbSubject", rects_.tbSubject, "Subject Text");
    button(Ov_CB_Bcc_, "Ov_CB_Bcc", "Bcc", {120, 960, 372, 252}, &frmEmail::Ov_CB_Bcc_Click,
           "Select Bcc Addresses, Blind Carbon Copy address to send e-mail to.  The recipients do not see blind "
           "Carbon Copy addresses");
    label("Label4", "Subject:", {120, 1800, 732, 252});
    button(Ov_CB_CC_, "Ov_CB_CC", "cc", {120, 600, 372, 252}, &frmEmail::Ov_CB_CC_Click, nullptr);
    button(Ov_CB_To_, "Ov_CB_To", "To", {120, 240, 372, 252}, &frmEmail::Ov_CB_To_Click, nullptr);
    tbBody_ = box("tbBody", rects_.tbBody, "Body Text", wxTE_MULTILINE | wxVSCROLL);
    lbInfoText_ = "Type in any message you want to appear before the web page.";
    lbInfo_ = label("lbInfo", lbInfoText_, rects_.lbInfo);
    button(Ov_CB_Send_, "Ov_CB_Send", "Send", rects_.Ov_CB_Send, &frmEmail::Ov_CB_Send_Click,
           "Send the E-Mail Message");
    button(Ov_CB_Cancel_, "Ov_CB_Cancel", "Cancel", rects_.Ov_CB_Cancel, &frmEmail::Ov_CB_Cancel_Click,
           "Cancel and Close");
    Label11_ = label("Label11", "Separate Multiple Addresses with a semi-colon (;)", rects_.Label11);
    button(Ov_CB_Help_, "Ov_CB_Help", "Help", rects_.Ov_CB_Help, &frmEmail::Ov_CB_Help_Click, "Help for Mail");
    Label1_ = label("Label1", "Address Format: address, name.   Example: jane.doe@example.com, Jane Doe", rects_.Label1);

    Bind(wxEVT_CLOSE_WINDOW, &frmEmail::OnClose, this);
    // Bound after the controls exist: OnResize uses lbInfo_ without a null check, and a size event
    // during construction would reach it too early.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        OnResize();
        e.Skip();
    });
    // The smallest outer size the layout allows.
    SetMinSize(wxSize(Tx(kMinComposerWidth), Ty(kMinComposerHeight)));
    CentreOnScreen();
}

frmEmail::~frmEmail() {
    for (HostedButton* b : {&Ov_CB_Bcc_, &Ov_CB_CC_, &Ov_CB_To_, &Ov_CB_Send_, &Ov_CB_Cancel_, &Ov_CB_Help_})
        b->Detach();
    com::ModuleRelease();
}

void frmEmail::Fill(const std::string& to, const std::string& subject, const std::string& infoLabel,
                    const std::string& bodyText, const ComposerSettings& settings) {
    tbTo_->ChangeValue(wxString::FromUTF8(to));
    tbSubject_->ChangeValue(wxString::FromUTF8(subject));
    if (!infoLabel.empty()) {
        lbInfoText_ = wxString::FromUTF8(infoLabel);
        WrapInfo();
    }
    if (!settings.isHtml) {
        // The box keeps "\n" line ends; Send gives them back as CR LF.
        std::string shown;
        // ToCrLf first makes all line ends alike, then the CRs go: "a\rb" becomes "a\r\nb" and
        // then "a\nb".
        for (char ch : ToCrLf(bodyText))
            if (ch != '\r') shown += ch;
        tbBody_->ChangeValue(wxString::FromUTF8(shown));
    }
    settings_ = settings;
    // An HTML page is not shown in the box but waits here for Send. This must follow the line
    // above, which overwrites pageHtml.
    if (settings.isHtml) settings_.pageHtml = bodyText;
    Show();
}

// The hint may need two lines: it wraps to the label's width.
void frmEmail::WrapInfo() {
    // Wrap writes line breaks into the label, so each run starts from the unbroken text; otherwise
    // breaks made for an old width would stay.
    lbInfo_->SetLabel(lbInfoText_);
    lbInfo_->Wrap(lbInfo_->GetSize().x);
}

void frmEmail::Place(wxWindow* w, const TwipRect& r) {
    if (w) w->SetSize(Tx(r.left), Ty(r.top), Tx(r.width), Ty(r.height));
}

void frmEmail::OnResize() {
    int step = 1001;
    try {
        // The metrics are pixels and the layout works in twips: at 15 twips per pixel a 4 pixel
        // frame is 60 and a 19 pixel caption 285.
        const long f = Metric(wxSYS_FRAMESIZE_X, 4, this) * winui::TwipsPerPixelX();
        const long g = Metric(wxSYS_FRAMESIZE_Y, 4, this) * winui::TwipsPerPixelY();
        const long c = Metric(wxSYS_CAPTION_Y, 19, this) * winui::TwipsPerPixelY();
        step = 1020;
        const wxSize outer = GetSize();
        long W = static_cast<long>(winui::PixelsToTwipsX(outer.x)), H = static_cast<long>(winui::PixelsToTwipsY(outer.y));
        const long oldW = W, oldH = H;
        const ComposerRects r = LayoutComposer(rects_, W, H, f, g, c);
        // LayoutComposer raises W and H to the minimum in place: a window 3000 twips wide is set
        // to 5268, while one that is large enough is not sized again from here.
        if (W != oldW || H != oldH) SetSize(Tx(W), Ty(H));
        step = 1040;
        // The result is the input of the next layout, so edges that do not move with the window,
        // such as the left of Help, carry over.
        rects_ = r;
        Place(tbTo_, r.tbTo);
        Place(tbcc_, r.tbcc);
        Place(tbBcc_, r.tbBcc);
        Place(tbSubject_, r.tbSubject);
        Place(lbInfo_, r.lbInfo);
        WrapInfo();
        Place(Label1_, r.Label1);
        Place(Label11_, r.Label11);
        step = 1200;
        Place(Ov_CB_Send_.Window(), r.Ov_CB_Send);
        step = 1210;
        Place(Ov_CB_Cancel_.Window(), r.Ov_CB_Cancel);
        Place(Ov_CB_Help_.Window(), r.Ov_CB_Help);
        step = 1220;
        Place(tbBody_, r.tbBody);
        step = 1230;
    } catch (const std::exception& e) {
        errorbox::ShowErrorBox("Error in Email Form Resize Function.\r\nError Number: 5\r\n" + std::string(e.what()) +
                                   "\r\n\r\nDebug code : " + std::to_string(step),
                               true);
    }
}

void frmEmail::Pick(int target) {
    if (Busy() || unloaded_ || unloadingRaised_) return;
    m_oAddressPicker_ = new frmAddressPicker([this](const std::string& list) { AddressList(list); });
    // Set before ShowModal, because AddressList runs inside that call and reads it.
    PickerTarget_ = target;
    pickerOpen_ = true;
    m_oAddressPicker_->ShowModal();
    pickerOpen_ = false;
    // If the user closes the picker within the 25 ms after OK, the timer is still running and
    // would unload the next picker.
    m_oTimerUnloadAddressForm_.SetTimerInterval(0);
    m_oAddressPicker_->Destroy();
    m_oAddressPicker_ = nullptr;
    AfterBusy();
}

void frmEmail::AddressList(const std::string& list) {
    wxTextCtrl* box = PickerTarget_ == 1 ? tbTo_ : PickerTarget_ == 2 ? tbcc_ : PickerTarget_ == 3 ? tbBcc_ : nullptr;
    if (box) {
        const wxString add = wxString::FromUTF8(list);
        // Added, not replaced: "A" in the box and "B" picked give "A;B", with the separator that
        // sending splits at.
        box->ChangeValue(box->GetValue().empty() ? add : box->GetValue() + ";" + add);
    } else {
        errorbox::MsgBox("Error in Email  - Unexpected Picker State Value of: " + std::to_string(PickerTarget_),
                         errorbox::vbCritical, "Error");
    }
    PickerTarget_ = 0;
    // The call comes from the picker's OK handler, so the picker is unloaded a little later, when
    // that handler has returned.
    m_oTimerUnloadAddressForm_.SetTimerInterval(25);
}

void frmEmail::Ov_CB_Send_Click() {
    // One send at a time: a click while a send runs does nothing.
    if (Busy() || unloaded_ || unloadingRaised_) return;
    const std::string to = tbTo_->GetValue().utf8_string();
    const std::string cc = tbcc_->GetValue().utf8_string();
    const std::string bcc = tbBcc_->GetValue().utf8_string();
    if (to.empty() && cc.empty() && bcc.empty()) {
        errorbox::MsgBox("No Addresses have been entered, Please enter an e-mail address", errorbox::vbInformation,
                         "Error");
        return;
    }
    // Set before the send, which lets events run while it waits; Busy then holds off a second
    // send, a pick and the unloading.
    sending_ = true;
    SetCursor(wxCursor(wxCURSOR_WAIT));
    const std::string typed = ToCrLf(tbBody_->GetValue().utf8_string());
    const std::string body = settings_.isHtml ? HtmlLead(typed) + "\r\n" + settings_.pageHtml : typed;
    // The settings are copied: nothing done while the send waits changes them.
    const ComposerSettings s = settings_;
    const bool ok = SendSmtpMessage(body, tbSubject_->GetValue().utf8_string(), to, cc, bcc, s.server, s.from,
                                    s.showErrors, s.isHtml);
    // Cleared before Unloading is raised, so an Unload called by the owner acts at once instead of
    // being put off.
    sending_ = false;
    SetCursor(wxNullCursor);
    // A failed send leaves the window open with its text for another try, unless Cancel was
    // clicked meanwhile.
    if (ok || cancelPending_) RaiseUnloading();
    AfterBusy();
}

void frmEmail::Ov_CB_Cancel_Click() {
    if (sending_) {
        cancelPending_ = true;  // raised once the send has returned
        return;
    }
    RaiseUnloading();
}

void frmEmail::Ov_CB_Help_Click() {
    // The address of a function in this module finds the module's own path, so the help file is
    // looked for beside it and not in the current folder.
    const std::string folder = std::filesystem::path(com::ModulePathOf(reinterpret_cast<const void*>(&Metric)))
                                   .parent_path()
                                   .string();
    shell::HtmlHelpTopic(this, folder + "/Tabrelle.chm::/EMailWebPage.htm");
}

void frmEmail::RaiseUnloading() {
    if (unloadingRaised_) return;
    unloadingRaised_ = true;
    if (unloading_) {
        // A copy is called because the owner may call ForgetOwner from inside, which would destroy
        // the function while it runs. closed_ is copied for the same reason.
        auto raise = unloading_;
        raise();
    } else {
        selfRelease_.SetTimerInterval(25);
    }
}

void frmEmail::ForgetOwner() {
    unloading_ = nullptr;
    closed_ = nullptr;
    // An owner that leaves after Unloading was raised will no longer unload the window, so the
    // timer takes over.
    if (unloadingRaised_ && !unloaded_) selfRelease_.SetTimerInterval(25);
}

void frmEmail::AfterBusy() {
    if (Busy()) return;
    // A close goes before a plain unload, because it also tells the owner. If closed() has already
    // unloaded the window, the Unload after it does nothing.
    if (closePending_) {
        closePending_ = false;
        if (closed_) {
            auto closed = closed_;
            closed();
        }
        Unload();
    } else if (unloadPending_) {
        Unload();
    }
}

void frmEmail::OnClose(wxCloseEvent& e) {
    if (Busy()) {
        // The close waits until the send (or the pick) has returned.
        if (e.CanVeto()) e.Veto();
        closePending_ = true;
        return;
    }
    if (closed_) {
        auto closed = closed_;
        closed();
    }
    Unload();
}

void frmEmail::Unload() {
    // Pick or Send is still on the stack and goes on to use members and controls, so the work is
    // left to AfterBusy.
    if (Busy()) {
        unloadPending_ = true;
        return;
    }
    if (unloaded_) return;
    unloaded_ = true;
    SetCursor(wxNullCursor);
    m_oTimerUnloadAddressForm_.SetTimerInterval(0);
    selfRelease_.SetTimerInterval(0);
    if (m_oAddressPicker_) {
        m_oAddressPicker_->Destroy();
        m_oAddressPicker_ = nullptr;
    }
    for (HostedButton* b : {&Ov_CB_Bcc_, &Ov_CB_CC_, &Ov_CB_To_, &Ov_CB_Send_, &Ov_CB_Cancel_, &Ov_CB_Help_})
        b->Detach();
    Hide();
    // wx deletes a frame later, not inside this call, so callers can still return through its
    // members; until then unloaded_ stops Send, Pick and a second Unload.
    Destroy();
}

}  // namespace mailer
