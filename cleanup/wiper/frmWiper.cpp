/*
 * Lays out the wipe dialog and runs the engine from its OK button. The constructor makes the boxes
 * and labels; MakeButtons must follow it, since the push buttons are COM controls whose creation
 * can fail, and their clicks come back through event sinks. cbOk_Click hands the form to the
 * engine, which reads the boxes through Ticked and reports through SetStatus. SetStatus lets
 * waiting events in during the run, so the button handlers look at running_ first.
 */
#include "cleanup/wiper/frmWiper.h"

#include <wx/checkbox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "cleanup/wiper/modWiper.h"
#include "cleanup/wiper/wiper_texts.h"
#include "controls/button/ovcb_api.h"
#include "platform/shell/help.h"
#include "platform/winui/prompter.h"
#include "platform/winui/pump.h"
#include "platform/winui/twips.h"
#include "shared/reghelpers_error.h"

namespace wiper {
namespace {

using namespace winui::boxes;

// Takes twips, 1440 to the inch, and scales each axis by its own factor; the casts drop any
// fraction. At 96 dpi a pixel is 15 twips, so At(480, 120) is (32, 8).
wxPoint At(int left, int top) {
    return {static_cast<int>(winui::TwipsToPixelsX(left)), static_cast<int>(winui::TwipsToPixelsY(top))};
}
wxSize Size(int width, int height) {
    return {static_cast<int>(winui::TwipsToPixelsX(width)), static_cast<int>(winui::TwipsToPixelsY(height))};
}

// Hears one push button's Click.
class ClickSink final : public com::DispatchObject {
public:
    explicit ClickSink(std::function<void()> click) : DispatchObject(ovcb::DIID_DOvCBEvents), click_(std::move(click)) {
        table().method("Click", ovcb::DISPID_CLICK, [this](com::DispCall&) {
            // The call goes through a copy, so a Detach made from inside the handler empties
            // click_ without destroying the function that is still running.
            if (auto click = click_) click();
            return S_OK;
        });
    }
    // The click functions capture the form's this, so the form detaches its sinks before it dies;
    // a Click that still arrives then does nothing.
    void Detach() { click_ = nullptr; }

private:
    std::function<void()> click_;
};

wxStaticText* Label(wxWindow* parent, const char* name, const char* text, wxPoint at, wxSize size) {
    auto* label = new wxStaticText(parent, wxID_ANY, wxString::FromUTF8(text), at, size, wxST_NO_AUTORESIZE, name);
    label->Wrap(size.x);
    return label;
}

}  // namespace

frmWiper::frmWiper(wxWindow* parent, Events events)
    : wxDialog(parent, wxID_ANY, kFormCaption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU, "frmWiper"),
      events_(std::move(events)) {
    // The form's 8-point face: the design's texts fit their boxes in it.
    SetFont(wxFont(wxFontInfo(8)));
    SetClientSize(Size(6288, 4608));
    ckHistory_ = new wxCheckBox(this, wxID_ANY, kHistoryCaption, At(480, 120), Size(2772, 252), 0,
                                wxDefaultValidator, "ckHistory");
    ckCache_ = new wxCheckBox(this, wxID_ANY, kCacheCaption, At(480, 360), Size(2772, 372), 0, wxDefaultValidator,
                              "ckCache");
    ckCookies_ = new wxCheckBox(this, wxID_ANY, kCookiesCaption, At(480, 720), Size(2772, 252), 0,
                                wxDefaultValidator, "ckCookies");
    ckDeep_ = new wxCheckBox(this, wxID_ANY, kDeepCaption, At(480, 1080), Size(2772, 252), 0, wxDefaultValidator,
                             "ckDeep");
    Label(this, "Label1", kLabel1, At(960, 1320), Size(5172, 852));
    new wxStaticBox(this, wxID_ANY, "Status", At(3480, 120), Size(2652, 972), 0, "Frame1");
    lbStatus_ = Label(this, "lbStatus", "Idle", At(3480 + 120, 120 + 240), Size(2412, 612));
    Label(this, "Label3", kLabel3, At(120, 2520), Size(6012, 972));
    Label(this, "Label2", kLabel2, At(120, 3600), Size(6012, 492));
    // wxWidgets sends this event for the user's click and not for SetValue, which is why SetBox
    // calls the handler itself.
    ckCookies_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ckCookies_Click(); });

    // The frame's close box closes the form as Cancel does.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (running_ && e.CanVeto()) return e.Veto();
        CloseForm();
    });
    Centre(wxBOTH);
}

// Each step tests its field, since MakeButtons may have stopped partway and left a button without
// a control, a sink or a connection.
frmWiper::~frmWiper() {
    for (Button* b : {&cbOk_, &cbCancel_, &cbHelp_}) {
        if (b->control && b->cookie) com::Unadvise(b->control.get(), ovcb::DIID_DOvCBEvents, b->cookie);
        // The sink was stored as the IUnknown of its IDispatch, so the cast has to go back through
        // IDispatch to reach the same object.
        if (b->sink) static_cast<ClickSink*>(static_cast<IDispatch*>(b->sink.get()))->Detach();
        if (b->control) b->control->SetSite(nullptr);
    }
}

// Stops at the first failure and leaves later buttons empty. The lefts lie 1200 twips apart: 1092
// of width and a gap of 108.
bool frmWiper::MakeButtons() {
    return MakeButton(cbOk_, "cbOk", "OK", 2640, [this] { cbOk_Click(); }) &&
           MakeButton(cbCancel_, "cbCancel", "Cancel", 3840, [this] { cbCancel_Click(); }) &&
           MakeButton(cbHelp_, "cbHelp", "Help", 5040, [this] { cbHelp_Click(); });
}

bool frmWiper::MakeButton(Button& b, const char* name, const char* caption, int left, std::function<void()> click) {
    if (FAILED(CoCreateInstance(ovcb::CLSID_OvCB, nullptr, CLSCTX_INPROC_SERVER, IID_IControl, b.control.put_void())))
        return false;
    const wxPoint at = At(left, 4080);
    const wxSize size = Size(1092, 372);
    if (FAILED(b.control->CreateControlWindow(this, at.x, at.y, size.x, size.y))) return false;
    if (wxWindow* w = b.control->ControlWindow()) w->SetName(name);
    ComPtr<IDispatch> disp;
    b.control.As(IID_IDispatch, &disp);
    com::PutProperty(disp.get(), "Caption", Variant(caption));
    com::PutProperty(disp.get(), "Enabled", Variant(true));
    auto sink = com::MakeObject<ClickSink>(std::move(click));
    b.sink = ComPtr<IUnknown>(static_cast<IDispatch*>(sink.get()));
    // A failure here, as in the steps above, leaves the finished parts in b for the destructor to
    // release.
    return SUCCEEDED(
        com::Advise(b.control.get(), ovcb::DIID_DOvCBEvents, static_cast<IDispatch*>(sink.get()), &b.cookie));
}

// Callers use the result unchecked, so a new WipeBox value needs its own case here.
wxCheckBox* frmWiper::Box(WipeBox box) const {
    switch (box) {
        case WipeBox::Cache: return ckCache_;
        case WipeBox::History: return ckHistory_;
        case WipeBox::Cookies: return ckCookies_;
        case WipeBox::Deep: return ckDeep_;
    }
    return nullptr;
}

bool frmWiper::Ticked(WipeBox box) const { return Box(box)->GetValue(); }

void frmWiper::SetBox(WipeBox box, bool ticked) {
    wxCheckBox* b = Box(box);
    if (b->GetValue() == ticked) return;
    b->SetValue(ticked);
    if (box == WipeBox::Cookies) ckCookies_Click();
}

void frmWiper::SetStatus(const std::string& text) {
    lbStatus_->SetLabel(wxString::FromUTF8(text));
    // SetLabel drops the earlier line breaks, so the new text is wrapped again; Refresh and Update
    // then paint it before the engine goes on.
    lbStatus_->Wrap(lbStatus_->GetSize().x);
    Refresh();
    Update();
    winui::DoEvents();
}

void frmWiper::CloseForm() {
    if (closed_) return;
    closed_ = true;
    if (IsModal()) EndModal(wxID_CANCEL);
    else Hide();
}

void frmWiper::ckCookies_Click() {
    if (suppressCookieWarning_ || !ckCookies_->GetValue()) return;
    winui::MsgBox(kCookieWarning, vbOKOnly | vbInformation, "Warning:");
}

void frmWiper::cbHelp_Click() {
    if (running_) return;
    if (!shell::HtmlHelpTopic(this, LibraryFolder() + "/Tabrelle.chm::/using_clear_cache_and_history.htm>main"))
        winui::MsgBox("Unable to load help file.", vbOKOnly | vbCritical, "Error");
}

void frmWiper::cbOk_Click() {
    if (running_ || closed_) return;
    const WipePaths& paths = LibraryPaths();
    // One empty path ends the press, even when its store is not ticked.
    if (paths.CachePath.empty() || paths.HistoryPath.empty() || paths.CookiePath.empty()) {
        winui::MsgBox("Error - All Paths Not Set! Cannot Continue!", vbOKOnly | vbCritical, "Error");
        CloseForm();
        return;
    }
    // Cleared first, so a run that throws leaves it false.
    DeleterListWritten() = false;
    bool cache = false, history = false, cookies = false;
    // Everything up to Done belongs to this press of OK.
    struct Running {
        frmWiper* form;
        explicit Running(frmWiper* f) : form(f) {
            form->running_ = true;
            for (WipeBox b : {WipeBox::Cache, WipeBox::History, WipeBox::Cookies, WipeBox::Deep}) form->Box(b)->Disable();
        }
        // Runs on each way out, after eDone has returned, so an eDone handler must not delete the
        // form. Until then Cancel does nothing; a handler that wants the form closed calls
        // CloseForm.
        ~Running() {
            for (WipeBox b : {WipeBox::Cache, WipeBox::History, WipeBox::Cookies, WipeBox::Deep}) form->Box(b)->Enable();
            form->running_ = false;
        }
    } running(this);
    try {
        // Lives only in the try block, so the cursor is normal again before the boxes below.
        wxBusyCursor hourglass;
        cWiper engine(paths, LibraryFolder(), LayerStoreFolders());
        engine.RunWipe(*this);
        DeleterListWritten() = engine.DeleterListWritten();
        cache = Ticked(WipeBox::Cache);
        history = Ticked(WipeBox::History);
        cookies = Ticked(WipeBox::Cookies);
    } catch (const tabrelle::VbError& e) {
        // Neither event is raised after an error.
        winui::MsgBox("Error: " + std::to_string(e.Number()) + "\r\n" + e.Description(), vbOKOnly | vbCritical,
                      "Error in Delete Cache and History");
        CloseForm();
        return;
    }
    if (history && events_.eClearURLList) events_.eClearURLList();
    winui::MsgBox(FinishedMessage(cache, history, cookies), vbOKOnly | vbInformation, "Finished");
    if (events_.eDone) events_.eDone();
}

}  // namespace wiper
