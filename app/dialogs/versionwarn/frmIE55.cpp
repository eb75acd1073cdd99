/*
 * Shows one warning window at a time, with three paragraphs, a check box and two buttons laid out
 * from top to bottom. Load builds and shows it, then Form_Load picks the advice for the host's
 * operating system, puts the window on top and beeps. Both buttons save the check box's choice
 * before unloading, and Upgrade also runs the host's update command. Closing by the close box or
 * Unload goes straight to UnloadForm and saves nothing. The host is held by reference and must
 * outlive the window's use of it.
 */
#include "app/dialogs/versionwarn/frmIE55.h"

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/settings.h"
#include "platform/sound/sound.h"
#include "platform/winui/window.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {

namespace {

// Null when no warning is loaded; UnloadForm clears it at once, ahead of the window's deletion.
frmIE55* g_warning = nullptr;

constexpr const char* kLabel1 =
    "Tabrelle detected Microsoft Internet Explorer Version 5.5 on your computer.  Because of stability problems, it "
    "is recommended that you upgrade to Microsoft Internet Explorer Version 6.  Tabrelle will sometimes crash when "
    "running on Internet Explorer 5.5, especially when rapidly clicking links while navigating.  This does not occur "
    "with Internet Explorer Version 6.";
constexpr const char* kLabel2 =
    "To upgrade, navigate to Microsoft's Windows Upgrade site and then follow the links for Internet Explorer 6.  You "
    "can do this by selecting \"Options | Windows Update\" from the Tabrelle menu, or by clicking the button below.";
constexpr const char* kLabel2Windows95 =
    "Unfortunately, you appear to be running Windows 95.  Internet Explorer Version 6 is not available for Windows "
    "95.  If Tabrelle is unstable on your system, you will need to either upgrade Windows AND Internet Explorer, or "
    "you can uninstall IE 5.5 and revert to IE 5.1.";
constexpr const char* kLabel3 =
    "Corvalen also recommends that you regularly visit the Microsoft Windows Upgrade site and select Product Updates "
    "and install any Critical Updates.  You should do this at least once a month.";

constexpr int kWidth = 460;

// An unexpected failure in a handler is reported the way the other
// information windows report theirs.
template <typename Fn>
void Trapped(const char* handler, Fn&& fn) {
    // No exception leaves this function, so whatever a caller does after it, such as unloading the
    // window, still runs.
    try {
        fn();
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox(std::string("IE55: ") + handler + " Module.\r\nError #: " + std::to_string(e.number) + "\r\n" +
                        e.description,
                    true, false);
    }
}

// Places a text at y, wraps it to 436 pixels (460 - 24) and moves y past its wrapped height plus a
// gap of 12, ready for the next control.
wxStaticText* Paragraph(wxWindow* parent, const char* text, int& y) {
    auto* label = new wxStaticText(parent, wxID_ANY, text, wxPoint(12, y));
    label->Wrap(kWidth - 24);
    y += label->GetBestSize().y + 12;
    return label;
}

}  // namespace

std::string UpgradeAdviceText(int platform, float version) {
    // Both values must match: platform 1 with 4.1 or platform 2 with 4.0 gets the general text.
    // The exact comparison works because 4.0 has an exact float form.
    return platform == 1 && version == 4.0f ? kLabel2Windows95 : kLabel2;
}

frmIE55* frmIE55::Load(IVersionWarningHost& host) {
    if (!g_warning) {
        g_warning = new frmIE55(host);
        g_warning->Show();
        // g_warning is already set and the window shown by now, so a failure in Form_Load is
        // reported but leaves the warning loaded.
        g_warning->Form_Load();
    }
    return g_warning;
}

frmIE55* frmIE55::Loaded() { return g_warning; }

void frmIE55::Unload() {
    if (g_warning) g_warning->UnloadForm();
}

frmIE55::frmIE55(IVersionWarningHost& host)
    : wxFrame(nullptr, wxID_ANY, "Tabrelle Detected Internet Explorer 5.5 ", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxSTAY_ON_TOP),
      host_(host) {
    auto* panel = new wxPanel(this);
    int y = 12;
    Label1 = Paragraph(panel, kLabel1, y);
    // Room for the longer of the two texts Label2 may carry.
    Label2 = new wxStaticText(panel, wxID_ANY, kLabel2Windows95, wxPoint(12, y));
    Label2->Wrap(kWidth - 24);
    // This height is kept whichever text is shown later, so Form_Load can change the text without
    // moving the controls below.
    const int label2Height = Label2->GetBestSize().y;
    Label2->SetLabel(kLabel2);
    // Wrap puts line breaks into the label's current text, so each new text has to be wrapped
    // again.
    Label2->Wrap(kWidth - 24);
    y += label2Height + 12;
    Label3 = Paragraph(panel, kLabel3, y);
    Check1 = new wxCheckBox(panel, wxID_ANY, "Don't Show Me this Warning again!", wxPoint(12, y));
    y += Check1->GetBestSize().y + 12;
    // Upgrade runs from 256 to 346 and Close from 358 to 448, which leaves 12 pixels between them
    // and 12 at the right edge.
    Ov_CBUpgrade.Create(panel, "Upgrade", wxRect(kWidth - 2 * 96 - 12, y, 90, 30));
    Ov_CBClose.Create(panel, "Close", wxRect(kWidth - 96 - 6, y, 90, 30));
    if (wxWindow* w = Ov_CBUpgrade.Window()) w->SetToolTip("Navigate to Microsoft's Windows Updata Site");
    if (wxWindow* w = Ov_CBClose.Window()) w->SetToolTip("Close");
    Ov_CBUpgrade.OnClick = [this] { Ov_CBUpgrade_Click(); };
    Ov_CBClose.OnClick = [this] { Ov_CBClose_Click(); };
    // 42 is the buttons' height of 30 plus a bottom margin of 12.
    SetClientSize(kWidth, y + 42);
    // Closed any other way than by its buttons: nothing is saved.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { UnloadForm(); });
}

frmIE55::~frmIE55() {
    // A new warning may be loaded before this one is deleted; its pointer must then stay.
    if (g_warning == this) g_warning = nullptr;
}

void frmIE55::Form_Load() {
    Trapped("Form_Load", [this] {
    // The host is asked here and not in the constructor, so an exception from it is caught and
    // reported.
    Label2->SetLabel(UpgradeAdviceText(host_.OSPlatform(), host_.OSVersion()));
    Label2->Wrap(kWidth - 24);
    CentreOnScreen();
    winui::SetTopMost(this, true);
    sound::Beep(1000, 100);
    sound::Beep(4000, 50);
    sound::Beep(1000, 25);
    });
}

void frmIE55::SaveWarningChoice() {
    // An unchecked box writes nothing, so a "False" stored earlier stays in force.
    if (Check1->GetValue()) SetRegStr(kSetupKey, "Show_IE55Warning", "False", HKEY_CURRENT_USER, true);
}

void frmIE55::Ov_CBClose_Click() {
    Trapped("Ov_CBClose_Click", [this] { SaveWarningChoice(); });
    // Outside the trapped part, so the window closes even when saving fails.
    UnloadForm();
}

void frmIE55::Ov_CBUpgrade_Click() {
    Trapped("Ov_CBUpgrade_Click", [this] {
        // The choice is saved first, so a failing update command can't lose it; if saving itself
        // throws, the command is skipped.
        SaveWarningChoice();
        host_.omuWindowsUpdate_Click();
    });
    UnloadForm();
}

void frmIE55::UnloadForm() {
    // A repeated call, for instance a close event during unloading, must not destroy the window
    // twice.
    if (unloading_) return;
    unloading_ = true;
    if (g_warning == this) g_warning = nullptr;
    Hide();
    Destroy();
}

}  // namespace tabrelle
