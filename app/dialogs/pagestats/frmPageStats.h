#pragma once
// The page-statistics window: one program-wide instance, sizeable, shown
// without owner. The panel writes its report into tbText piece by piece;
// the window may be closed meanwhile, which ends the report.
#include <memory>
#include <string>

#include <wx/frame.h>

#include "platform/com/com.h"

class wxButton;
class wxTextCtrl;

namespace comctl {
class HostedButton;
}

namespace tabrelle {

class frmPageStats : public wxFrame {
public:
    // The loaded window, or null.
    static frmPageStats* Current();
    // Loads it: restores its place, shows it and sets the wait cursor.
    static frmPageStats* Load();
    // Unloads the loaded window (its place is saved).
    static void Unload();

    wxTextCtrl* tbText = nullptr;
    void ShowAndRaise();
    void SetWaitCursor(bool wait);
    void ClickOK();
    void ClickHelp();
    // Opens a help topic; replaced by tests. Returns false when it failed.
    static bool (*OpenHelp)(wxWindow* owner);

private:
    frmPageStats();
    ~frmPageStats() override;
    void Form_Resize();
    void OnClose(wxCloseEvent& e);
    void OnKey(wxKeyEvent& e);
    std::unique_ptr<comctl::HostedButton> OKButton, cbHelp;
    wxButton* okFallback_ = nullptr;
    wxButton* helpFallback_ = nullptr;
};

// The report block of one document, read through its browser object:
// address, domain, URL, title, counts, sizes and the HEAD headers.
std::string BuildPageStatsText(IDispatch* browser);

}  // namespace tabrelle
