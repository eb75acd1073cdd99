#pragma once
// The browser-version warning: a window that stays on top, beeps as it
// opens, lets the user turn the warning off for good and offers to send the
// active panel to the operating system's update site.
#include <string>

#include <wx/frame.h>

#include "platform/comctl/hosted_control.h"

class wxCheckBox;
class wxStaticText;

namespace tabrelle {

// What the warning needs of the main window.
class IVersionWarningHost {
public:
    virtual ~IVersionWarningHost() = default;
    // The system-information control: platform number and version.
    virtual int OSPlatform() = 0;
    virtual float OSVersion() = 0;
    // The main window's Windows Update command.
    virtual void omuWindowsUpdate_Click() = 0;
};

// Label2's text for an operating system.
std::string UpgradeAdviceText(int platform, float version);

class frmIE55 : public wxFrame {
public:
    // Loads and shows the warning, or returns the one already loaded.
    static frmIE55* Load(IVersionWarningHost& host);
    static frmIE55* Loaded();
    // Unloads it without saving anything (shutdown).
    static void Unload();

    void Ov_CBClose_Click();
    void Ov_CBUpgrade_Click();
    void SaveWarningChoice();

    wxStaticText* Label1 = nullptr;
    wxStaticText* Label2 = nullptr;
    wxStaticText* Label3 = nullptr;
    wxCheckBox* Check1 = nullptr;
    comctl::HostedButton Ov_CBUpgrade;
    comctl::HostedButton Ov_CBClose;

private:
    explicit frmIE55(IVersionWarningHost& host);
    ~frmIE55() override;
    void Form_Load();
    void UnloadForm();

    IVersionWarningHost& host_;
    bool unloading_ = false;
};

}  // namespace tabrelle
