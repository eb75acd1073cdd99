#include "app/dialogs/sourceview/frmfind.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "app/dialogs/sourceview/frmViewSource.h"
#include "app/dialogs/sourceview/viewsource_rules.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "platform/winui/twips.h"

namespace tabrelle {

namespace {

frmfind* g_find = nullptr;

template <typename Fn>
void Trapped(const std::string& label, Fn&& fn) {
    try {
        fn();
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox(label + "\r\nError #: " + std::to_string(e.number) + "\r\n" + e.description, true, false);
    }
}

wxRect Twips(double left, double top, double width, double height) {
    return wxRect(static_cast<int>(winui::TwipsToPixelsX(left)), static_cast<int>(winui::TwipsToPixelsY(top)),
                  static_cast<int>(winui::TwipsToPixelsX(width)), static_cast<int>(winui::TwipsToPixelsY(height)));
}

}  // namespace

// The design widths assume the original font. A caption wider than its box
// here takes its width: the text box after the label gives up as much at its
// left, the second check box moves along, and the buttons and the dialog move
// and grow to keep the row clear of them.
void frmfind::FitCaptions() {
    const int gap = Twips(0, 0, 120, 0).width;
    wxRect label = Label1->GetRect(), text = tbText->GetRect();
    label.width = std::max(label.width, Label1->GetBestSize().x);
    const int textLeft = std::max(text.x, label.GetRight() + 1 + gap / 2);
    text.width -= textLeft - text.x;
    text.x = textLeft;
    wxRect whole = ckWholeWord->GetRect(), match = ckMatchCase->GetRect();
    const int designGap = match.x - whole.GetRight() - 1;
    whole.width = std::max(whole.width, ckWholeWord->GetBestSize().x);
    match.x = std::max(match.x, whole.GetRight() + 1 + designGap);
    match.width = std::max(match.width, ckMatchCase->GetBestSize().x);
    // The buttons stand right of both rows.
    const wxRect ok = Twips(4800, 120, 1092, 372), cancel = Twips(4800, 600, 1092, 372);
    const int shift = std::max(0, match.GetRight() + 1 + gap - ok.x);
    Label1->SetSize(label);
    tbText->SetSize(text);
    ckWholeWord->SetSize(whole);
    ckMatchCase->SetSize(match);
    if (OKButton.Made()) OKButton.Place(wxRect(ok.x + shift, ok.y, ok.width, ok.height));
    if (CancelButton.Made()) CancelButton.Place(wxRect(cancel.x + shift, cancel.y, cancel.width, cancel.height));
    const wxSize client = Twips(0, 0, 6036, 1320).GetSize();
    SetClientSize(client.x + shift, client.y);
}

frmfind* frmfind::Loaded() { return g_find; }

frmfind* frmfind::Instance(frmViewSource* viewer) {
    if (!g_find) new frmfind(viewer);
    return g_find;
}

frmfind::frmfind(frmViewSource* viewer)
    : wxFrame(viewer, wxID_ANY, "Find", wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR, "frmfind"),
      viewer_(viewer) {
    g_find = this;
    auto* panel = new wxPanel(this);
    // The captions' underlined letters are the dialog's Alt keys; the
    // dialog handles them itself (see the key hook below).
    Label1 = new wxStaticText(panel, wxID_ANY, "Fi&nd what:", Twips(120, 240, 852, 252).GetPosition(),
                              Twips(120, 240, 852, 252).GetSize());
    wxRect text = Twips(1080, 120, 3492, 372);
    tbText = new wxTextCtrl(panel, wxID_ANY, "", text.GetPosition(), text.GetSize());
    ckWholeWord = new wxCheckBox(panel, wxID_ANY, "Match &whole word only", Twips(120, 840, 2052, 252).GetPosition(),
                                 Twips(120, 840, 2052, 252).GetSize());
    ckMatchCase = new wxCheckBox(panel, wxID_ANY, "Match &case", Twips(2400, 840, 1332, 252).GetPosition(),
                                 Twips(2400, 840, 1332, 252).GetSize());
    if (!OKButton.Create(panel, "OK", Twips(4800, 120, 1092, 372)) ||
        !CancelButton.Create(panel, "Cancel", Twips(4800, 600, 1092, 372), true))
        popUpMsgBox("Find Form Form_Load Module.\r\nError #: 429\r\nActiveX component can't create object", true,
                    false);
    OKButton.OnClick = [this] { OKButton_Click(); };
    CancelButton.OnClick = [this] { CancelButton_Click(); };
    FitCaptions();

    tbText->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { tbText_Change(); });
    ckWholeWord->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ckWholeWord_Click(); });
    ckMatchCase->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ckMatchCase_Click(); });
    // Alt with a caption's letter would also be taken by the toolkit as the
    // caption's mnemonic (toggling a box, so a second Alt+C would uncheck
    // it): the key goes no further, and the release acts once.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE && CancelButton.TakeEscape()) return;
        if (e.AltDown() && sourceview::FindDialogKey(e.GetKeyCode(), true) != sourceview::FindKey::None) return;
        e.Skip();
    });
    BindKeys(this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Unload(); });
    Form_Load();
}

frmfind::~frmfind() {
    if (g_find == this) g_find = nullptr;
}

void frmfind::BindKeys(wxWindow* w) {
    w->Bind(wxEVT_KEY_UP, [this, w](wxKeyEvent& e) {
        e.Skip();
        const int code = e.GetKeyCode();
        const bool alt = e.AltDown();
        if (w == tbText) tbText_KeyUp(code);
        Form_KeyUp(code, alt);
    });
    for (wxWindow* child : w->GetChildren()) BindKeys(child);
}

void frmfind::Form_Load() {
    Trapped("Find Form Form_Load Module.", [this] {
        if (viewer_) centerFrom(this, kCenterOnOwner, viewer_);
        if (viewer_) {
            SearchText = viewer_->Cust_FindString;
            WholeWord = viewer_->Cust_FindWholeWord;
            MatchCase = viewer_->Cust_FindMatchCase;
            NoHighlight = viewer_->Cust_FindNoHighlight;
        }
        // Filling the box is no change of the search text: the viewer's
        // start stays where its last search left it.
        tbText->ChangeValue(wxString::FromUTF8(SearchText));
        ckWholeWord->SetValue(WholeWord);
        ckMatchCase->SetValue(MatchCase);
        Show();
        tbText->SetFocus();
    });
}

void frmfind::SetOKCaption(const std::string& caption) { OKButton.SetCaption(caption); }
std::string frmfind::OKCaption() const { return OKButton.Caption(); }

void frmfind::OKButton_Click() {
    Trapped("Find Form OKButton_Click Module.", [this] {
        if (!viewer_) return;
        viewer_->Cust_FindString = tbText->GetValue().utf8_string();
        viewer_->Cust_FindMatchCase = MatchCase;
        viewer_->Cust_FindNoHighlight = NoHighlight;
        viewer_->Cust_FindWholeWord = WholeWord;
        viewer_->FindText();
    });
}

void frmfind::CancelButton_Click() {
    Trapped("Find Form CancelButton Module.", [this] { Unload(); });
}

void frmfind::tbText_Change() {
    Trapped("Find Form tbText_Change Module.", [this] {
        if (viewer_) viewer_->Cust_FindStart = 0;
    });
}

void frmfind::ckWholeWord_Click() {
    Trapped("Find Form ckWholeWord_Click Module.", [this] { WholeWord = ckWholeWord->GetValue(); });
}

void frmfind::ckMatchCase_Click() {
    Trapped("Find Form ckMatchCase_Click Module.", [this] { MatchCase = ckMatchCase->GetValue(); });
}

void frmfind::Form_KeyUp(int keyCode, bool alt) {
    Trapped("Find Form Form_KeyUp Module.", [&] {
        switch (sourceview::FindDialogKey(keyCode, alt)) {
            case sourceview::FindKey::FocusText: tbText->SetFocus(); break;
            case sourceview::FindKey::CheckMatchCase:
                // Checked by code: the click handler runs as it would.
                if (!ckMatchCase->GetValue()) ckMatchCase->SetValue(true);
                ckMatchCase_Click();
                break;
            case sourceview::FindKey::CheckWholeWord:
                if (!ckWholeWord->GetValue()) ckWholeWord->SetValue(true);
                ckWholeWord_Click();
                break;
            case sourceview::FindKey::Ok: OKButton_Click(); break;
            case sourceview::FindKey::None: break;
        }
    });
}

void frmfind::tbText_KeyUp(int keyCode) {
    Trapped("Find Form tbText_KeyUp Module.", [&] {
        if (keyCode == WXK_RETURN || keyCode == WXK_NUMPAD_ENTER) OKButton_Click();
    });
}

void frmfind::Unload() {
    if (unloading_) return;
    unloading_ = true;
    try {
        // Back to the viewer's text, unless the viewer itself is going.
        if (viewer_ && frmViewSource::Loaded() == viewer_ && !viewer_->Unloading()) viewer_->tbText->SetFocus();
    } catch (...) {
    }
    if (g_find == this) g_find = nullptr;
    Destroy();
}

}  // namespace tabrelle
