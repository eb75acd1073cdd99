#pragma once
// The options dialog "Tabrelle Configuration": eight tabs of settings, OK,
// Cancel and Help. Its controls show an OptionsControls record; OK applies
// it, Cancel and the close box leave what is in effect.
#include <array>
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "app/dialogs/options/options_host.h"
#include "app/dialogs/options/options_rules.h"
#include "platform/comctl/hosted_control.h"

class wxCheckBox;
class wxListBox;
class wxMenu;
class wxPanel;
class wxSlider;
class wxStaticBitmap;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;
class wxButton;
class wxKeyEvent;

namespace tabrelle::options {

inline constexpr int kTabCount = 8;

class frmAlertConfig : public wxDialog {
public:
    // Disables the main window, loads the dialog and shows it modally.
    static void ShowModalFrom(IOptionsHost& host);
    // The loaded dialog, or null.
    static frmAlertConfig* Loaded();

    frmAlertConfig(IOptionsHost& host);
    ~frmAlertConfig() override;

    // Handlers, callable from tests as the controls call them.
    void TabStrip1_Click(int tab);  // 1 to 8
    int SelectedTab() const { return selectedTab_; }
    void OKButton_Click();
    void CancelButton_Click();
    void cbHelp_Click();
    void cbAddURLtoBypass_Click();
    void mnuPopUpBypassDelete_Click();
    void EditExtensions_Click(int which);
    void cbTest_Email_Click();
    // true when the key was the dialog's (F1).
    bool Form_KeyDown(int keyCode, bool shift, bool ctrl, bool alt);
    // A user's click on a box or a move of the slider.
    void UserSetsCheck(Check c, bool value);
    void UserMovesSlider(int position);

    const OptionsControls& Controls() const { return controls_; }

    // Controls, named as the form names them.
    wxPanel* TabStrip1 = nullptr;
    std::array<wxToggleButton*, kTabCount> Tabs{};
    std::array<wxPanel*, kTabCount> frTabFrame{};
    std::array<wxCheckBox*, kCheckCount> Boxes{};
    wxPanel* frPageSizeInsideFrame = nullptr;
    wxStaticBox* frSliderFrame = nullptr;
    wxSlider* Slider1 = nullptr;
    wxStaticText *lbValue = nullptr, *lbLow = nullptr, *lbMed = nullptr, *lbHigh = nullptr;
    wxTextCtrl *tbMailAddress = nullptr, *tbSMTPFrom = nullptr, *tbSMTPServer = nullptr;
    wxButton* cbTest_Email = nullptr;
    wxStaticBitmap* imgStatusPopUp = nullptr;
    wxStaticText *Label12 = nullptr, *Label13 = nullptr;
    wxStaticText *lbPopUPBypass = nullptr, *lbPopUPBypass2 = nullptr;
    wxListBox* lstPopUpBypass = nullptr;
    wxButton* cbAddURLtoBypass = nullptr;
    std::array<wxButton*, 3> cbEditExtensions{};
    wxStaticText *Label27 = nullptr, *Label28 = nullptr, *Label29 = nullptr;
    comctl::HostedButton OKButton, CancelButton, cbHelp;
    std::unique_ptr<wxMenu> mnuPopUpBypass;
    static constexpr int kMnuPopUpBypassDelete = 3301;

private:
    void Form_Load();
    void Form_Unload();
    void BuildControls();
    void LayOutDialog();
    void sizeFrame(int page);
    void ShowControls();  // every box, the slider and its label from controls_
    void FillBypassList();
    void ReadTexts();
    void lstPopUpBypass_MouseUp(int button);
    void OnCharHook(wxKeyEvent& event);
    void Report(const std::string& procedure, const std::string& what);

    IOptionsHost& host_;
    OptionsControls controls_;
    LayoutInput layoutIn_;
    DialogLayout layout_;
    int selectedTab_ = 1;
    bool unloaded_ = false;
    bool sending_ = false;
};

}  // namespace tabrelle::options
