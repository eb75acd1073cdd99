#pragma once
// The element properties window: a modal sheet with the tabs "General",
// "Address (URL)" and "HTML", filled by its caller with captions and values.
#include <array>
#include <memory>
#include <string>

#include <wx/dialog.h>

class wxNotebook;
class wxPanel;
class wxStaticText;
class wxTextCtrl;
class wxButton;
class wxBookCtrlEvent;

namespace comctl {
class HostedButton;
}

namespace tabrelle {

class frmProp : public wxDialog {
public:
    explicit frmProp(wxWindow* owner);
    ~frmProp() override;

    void CenterInBrowser();
    // Captions 1 to 8 of the General rows, then the Address and HTML captions.
    void LoadLabels(const std::array<std::string, 10>& captions);
    // Title, then value 1 (the name box), values 2 to 8 of the rows, the
    // address and the outer HTML.
    void Loadvalues(const std::string& title, const std::array<std::string, 10>& values);

    // The window in use, while one is open.
    static frmProp* Current();

    // Its parts, for whoever looks at it.
    wxNotebook* TabStrip1 = nullptr;
    std::array<wxPanel*, 3> frTab{};
    wxStaticText* lblTitle = nullptr;
    std::array<wxStaticText*, 8> captions{};  // lbName, Label2, Label1, Label3 .. Label6, Label11
    wxTextCtrl* tbName = nullptr;
    std::array<wxStaticText*, 7> values{};  // lbType, lblProtocol, Label7 .. Label10, Label12
    wxTextCtrl *tbLabel3 = nullptr, *tbValue = nullptr, *tbHTMLLabel = nullptr, *tbHTML = nullptr;
    int SelectedPage() const;
    bool NameCaptionShown() const;
    void ClickOK();

private:
    void Form_Load();
    void sizeFrame(int i);
    void TabStrip1_Click(wxBookCtrlEvent& e);
    void ShowPage(int page);
    int Px(int twips, bool vertical) const;

    std::unique_ptr<comctl::HostedButton> cmdOK;
    wxButton* okFallback_ = nullptr;
    double tppX_ = 15, tppY_ = 15;
};

}  // namespace tabrelle
