/*
 * Builds a small topmost dialog that shows one random tip at a time and a box for the start-up
 * choice. The constructor lays out the controls, reads the stored choice from the registry and
 * picks a first tip. The OK button, Escape and the close box all end in Unload, which stores a
 * changed choice, hides the window and then either tells the owner or destroys itself.
 * startupFlag_ links the two ends: it holds the loaded choice that Unload compares with the box.
 */
#include "libs/tips/frmtip.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>

#include "libs/tips/tiptexts.h"
#include "platform/com/com.h"
#include "platform/winui/window.h"
#include "shared/errorbox.h"
#include "shared/modRegFunctions.h"
#include "shared/reghelpers_error.h"

namespace tips {
namespace {

constexpr const char* kDefaultsKey = "Software\\Corvalen\\Tabrelle\\Defaults";
constexpr const char* kShowTipsValue = "ShowTipsAtStartup";

void ReportTrapped(const std::string& where, std::int32_t number, const std::string& description) {
    errorbox::MsgBox("Error - in " + where + " Module of Glimmerbox Dll\r\nError Number: " + std::to_string(number) +
                         "\r\n" + description,
                     errorbox::vbOKOnly | errorbox::vbCritical, "Error");
}

}  // namespace

frmTip::frmTip(std::function<void()> unloadMe)
    : wxDialog(nullptr, wxID_ANY, "Tabrelle Tips...", wxDefaultPosition, wxSize(361, 219),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "frmTip"),
      unloadMe_(std::move(unloadMe)) {
    com::ModuleAddRef();  // the module stays while the window lives
    auto* top = new wxPanel(this, wxID_ANY);
    top->SetBackgroundColour(*wxWHITE);
    auto* heading = new wxStaticText(top, wxID_ANY, "Did you know...");
    heading->SetFont(heading->GetFont().Bold());
    tbTip_ = new wxTextCtrl(top, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL | wxBORDER_NONE, wxDefaultValidator, "tbTip");
    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(heading, 0, wxALL, 8);
    topSizer->Add(tbTip_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    top->SetSizer(topSizer);

    chkLoadTipsAtStartup_ = new wxCheckBox(this, wxID_ANY, "&Show Tips at Startup", wxDefaultPosition, wxDefaultSize,
                                           0, wxDefaultValidator, "chkLoadTipsAtStartup");
    auto* cmdNextTip = new wxButton(this, wxID_ANY, "&Next Tip", wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "cmdNextTip");
    auto* cmdOK = new wxButton(this, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "cmdOK");
    cmdOK->SetDefault();
    SetEscapeId(wxID_OK);  // OK is the cancel button as well
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(chkLoadTipsAtStartup_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    bottom->AddStretchSpacer();
    bottom->Add(cmdNextTip, 0, wxRIGHT, 6);
    bottom->Add(cmdOK, 0, wxRIGHT, 8);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND);
    sizer->Add(bottom, 0, wxEXPAND | wxTOP | wxBOTTOM, 8);
    SetSizer(sizer);
    Layout();
    CentreOnScreen();

    cmdNextTip->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DisplayTip(); });
    // This handler doesn't skip the event, so the stock wxDialog handling of wxID_OK never runs
    // and Unload alone decides how the window ends.
    cmdOK->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Unload(); });
    Bind(wxEVT_CLOSE_WINDOW, &frmTip::OnClose, this);

    // Load.
    try {
        tabrelle::SetRegProgramName("Glimmerbox");
        tabrelle::SetRegErrorReporter([](const std::string& message) { errorbox::ShowErrorBox(message, true); });
        const std::string flag = tabrelle::GetRegStr(kDefaultsKey, kShowTipsValue, HKEY_CURRENT_USER, true, "True");
        // The text follows the Variant rules: "0" reads as false, while "maybe" is refused and
        // thrown as error 13. The throw skips the remaining load steps, but the window itself is
        // already built.
        if (FAILED(Variant(flag).toBool(&startupFlag_)))
            throw tabrelle::VbError(tabrelle::kErrTypeMismatch, "Glimmerbox", "Type mismatch");
        chkLoadTipsAtStartup_->SetValue(startupFlag_);
        winui::SetTopMost(this, true);
        // Must come before the first DisplayTip: an unseeded mt19937 gives the same sequence in
        // each new window.
        rng_.seed(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
        DisplayTip();
    } catch (const tabrelle::VbError& e) {
        ReportTrapped("Load", e.Number(), e.Description());
    }
}

// Gives back the constructor's module reference. Destroy() normally defers deletion of a top-level
// window, so this can run some time after Unload has returned.
frmTip::~frmTip() { com::ModuleRelease(); }

void frmTip::DisplayTip() {
    // One 32-bit draw scaled into 0 <= r < 1; a draw of 2^31 gives 0.5, which TipIdFor turns into
    // tip 117.
    const double r = std::generate_canonical<double, 32>(rng_);
    const std::string text = TipText(TipIdFor(r));
    if (text.empty()) {
        ReportTrapped("DisplayTip", tabrelle::kErrInvalidCall, "Invalid procedure call or argument");
        return;
    }
    tbTip_->ChangeValue(wxString::FromUTF8(text));
}

void frmTip::Unload() {
    if (unloaded_) return;
    // Set before any other work, so a second call made while this one is still running returns at
    // once. The owner also reads it through IsUnloaded.
    unloaded_ = true;
    // Errors here are cleared without a message.
    try {
        const bool checked = chkLoadTipsAtStartup_->GetValue();
        if (checked != startupFlag_)
            tabrelle::SetRegStr(kDefaultsKey, kShowTipsValue, checked ? "True" : "False", HKEY_CURRENT_USER, false);
    } catch (...) {
    }
    winui::SetTopMost(this, false);
    Hide();
    if (unloadMe_) {
        // Runs a copy, because an owner may call ForgetOwner from inside the callback, and that
        // would destroy the function object while it is executing.
        auto raise = unloadMe_;
        raise();
    } else {
        Destroy();
    }
}

void frmTip::OnClose(wxCloseEvent&) { Unload(); }

}  // namespace tips
