#pragma once
// The panel-loading notice "Loading Web Panels...": a small tool window that
// stays on top while URLs open one per tick in new panels, shows which one
// is opening, runs a busy bar and offers a button that stops the opening.
// Shown without taking the focus from the window the user works in.
#include <string>

#include <wx/frame.h>
#include <wx/timer.h>

#include "app/dialogs/stopload/stopload_rules.h"
#include "platform/comctl/hosted_control.h"

class wxGauge;
class wxStaticText;

namespace tabrelle {

class frmStopLoad : public wxFrame {
public:
    // Loads and shows the notice, or returns the one already loaded.
    static frmStopLoad* Load(stopload::IStopLoadHost& host);
    // The loaded notice, or null. Never loads one.
    static frmStopLoad* Loaded();
    // Unloads the notice when it is loaded.
    static void Unload();

    std::string InfoLabel() const;
    void InfoLabel(const std::string& text);

    void Ov_CB1_Click();
    void Timer1_Timer();

    comctl::HostedButton Ov_CB1;
    wxStaticText* lbInfo = nullptr;
    wxGauge* ProgressBar1 = nullptr;
    wxTimer Timer1;

private:
    explicit frmStopLoad(stopload::IStopLoadHost& host);
    ~frmStopLoad() override;
    void Form_Load();
    void Form_LostFocus();
    void Form_Unload();

    stopload::IStopLoadHost& host_;
    bool unloading_ = false;
};

}  // namespace tabrelle
