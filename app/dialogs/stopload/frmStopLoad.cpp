/*
 * Keeps at most one notice window loaded, reached through a file-level pointer that the static
 * methods share. Load builds it, shows it and starts the timer that moves the bar. The stop button
 * hands the work to StopOpeningPanels and then unloads the window; the close box only unloads it.
 * The host is held by reference, so it must outlive any use of the button.
 */
#include "app/dialogs/stopload/frmStopLoad.h"

#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "platform/winui/window.h"

namespace tabrelle {

namespace {
frmStopLoad* g_notice = nullptr;
}

frmStopLoad* frmStopLoad::Load(stopload::IStopLoadHost& host) {
    // While a notice is loaded, the host passed here is ignored and the first one stays in use.
    if (!g_notice) {
        g_notice = new frmStopLoad(host);
        g_notice->ShowWithoutActivating();
        g_notice->Form_Load();
    }
    return g_notice;
}

frmStopLoad* frmStopLoad::Loaded() { return g_notice; }

void frmStopLoad::Unload() {
    if (g_notice) g_notice->Form_Unload();
}

frmStopLoad::frmStopLoad(stopload::IStopLoadHost& host)
    : wxFrame(nullptr, wxID_ANY, "Loading Web Panels...", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxFRAME_TOOL_WINDOW | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR),
      Timer1(this),
      host_(host) {
    auto* panel = new wxPanel(this);
    Ov_CB1.Create(panel, " Click to Stop Opening Web Panels", wxRect(6, 6, 300, 30));
    if (wxWindow* w = Ov_CB1.Window()) w->SetToolTip("Click to stop loading or opening web panels");
    Ov_CB1.OnClick = [this] { Ov_CB1_Click(); };
    lbInfo = new wxStaticText(panel, wxID_ANY, "", wxPoint(6, 44), wxSize(300, -1), wxST_NO_AUTORESIZE);
    ProgressBar1 = new wxGauge(panel, wxID_ANY, stopload::kProgressMax, wxPoint(6, 70), wxSize(300, 8));
    SetClientSize(312, 84);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Timer1_Timer(); }, Timer1.GetId());
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        if (!e.GetActive()) Form_LostFocus();
        e.Skip();
    });
    // The event isn't skipped, so the frame's default closing doesn't run and Form_Unload alone
    // destroys the window.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Form_Unload(); });
}

frmStopLoad::~frmStopLoad() {
    // Deletion comes later than unloading, so a newer notice may be loaded by then; the comparison
    // keeps its pointer intact.
    if (g_notice == this) g_notice = nullptr;
}

void frmStopLoad::Form_Load() {
    try {
        winui::SetTopMost(this, true);
        ProgressBar1->SetValue(0);
        Timer1.Start(stopload::kTickMs);
    } catch (...) {
    }
}

void frmStopLoad::Form_LostFocus() {
    try {
        winui::SetTopMost(this, true);
    } catch (...) {
    }
}

void frmStopLoad::Form_Unload() {
    if (unloading_) return;
    // Set before anything else, so that a second call while the window awaits deletion returns at
    // once and Destroy runs once.
    unloading_ = true;
    Timer1.Stop();
    if (g_notice == this) g_notice = nullptr;
    Hide();
    Destroy();
}

std::string frmStopLoad::InfoLabel() const { return lbInfo->GetLabel().utf8_string(); }
void frmStopLoad::InfoLabel(const std::string& text) { lbInfo->SetLabel(wxString::FromUTF8(text)); }

void frmStopLoad::Timer1_Timer() { ProgressBar1->SetValue(stopload::NextProgress(ProgressBar1->GetValue())); }

void frmStopLoad::Ov_CB1_Click() {
    try {
        // The events let through below may unload this window (the opener's
        // last tick, shutdown): the rest runs only while it is still here.
        wxWeakRef<wxFrame> self(this);
        stopload::StopOpeningPanels(host_);
        // If the window was unloaded meanwhile but not yet deleted, self is still set and the
        // unloading_ check makes this call harmless.
        if (self) Form_Unload();
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox("Error in unloading Stop Web Panel Dialog Box\r\nError Number: " + std::to_string(e.number) +
                        "\r\n" + e.description,
                    true, false);
    }
}

}  // namespace tabrelle
