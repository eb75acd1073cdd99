#pragma once
// The source viewer's find dialog: a small window on top of the others that
// hands its search text and options to the viewer and runs the viewer's
// search. One at a time, reached through Instance().
#include <string>

#include <wx/frame.h>

#include "platform/comctl/hosted_control.h"

class wxCheckBox;
class wxKeyEvent;
class wxStaticText;
class wxTextCtrl;

namespace tabrelle {

class frmViewSource;

class frmfind : public wxFrame {
public:
    // The open dialog; null when none.
    static frmfind* Loaded();
    // The open dialog, loaded (and shown) for the viewer when none is open.
    static frmfind* Instance(frmViewSource* viewer);
    ~frmfind() override;

    // The OK button's caption ("OK", "Find Next", "Find").
    void SetOKCaption(const std::string& caption);
    std::string OKCaption() const;

    void OKButton_Click();
    void CancelButton_Click();
    // The dialog's key release, by key code and whether Alt is held.
    void Form_KeyUp(int keyCode, bool alt);
    void tbText_KeyUp(int keyCode);
    void tbText_Change();
    void ckWholeWord_Click();
    void ckMatchCase_Click();
    // Unloads the dialog (Cancel, the viewer's unload).
    void Unload();

    wxStaticText* Label1 = nullptr;
    wxTextCtrl* tbText = nullptr;
    wxCheckBox* ckWholeWord = nullptr;
    wxCheckBox* ckMatchCase = nullptr;
    comctl::HostedButton OKButton;
    comctl::HostedButton CancelButton;

    // The values copied from the viewer at load.
    std::string SearchText;
    bool WholeWord = false, MatchCase = false, NoHighlight = false;

private:
    explicit frmfind(frmViewSource* viewer);
    void Form_Load();
    void BindKeys(wxWindow* w);
    void FitCaptions();

    frmViewSource* viewer_;
    bool unloading_ = false;
};

}  // namespace tabrelle
