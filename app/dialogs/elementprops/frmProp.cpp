/*
 * Builds a three-tab property sheet from measures in twips, turned into pixels at the screen's
 * resolution, and fills it with texts handed in by the caller. The constructor creates the
 * controls through Form_Load. LoadLabels has to run before Loadvalues, because Loadvalues looks at
 * the first caption to decide whether the name box takes over the caption's place. The building,
 * filling and tab-change steps catch their own exceptions and report them in a message box, so a
 * failure does not reach the caller.
 */
#include "app/dialogs/elementprops/frmProp.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/dialogs/elementprops/proplayout.h"
#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "platform/comctl/hosted_control.h"
#include "platform/winui/metrics.h"

namespace tabrelle {

namespace ep = elementprops;

namespace {
// The window constructed last. It is a plain pointer that owns nothing; the destructor clears it.
frmProp* g_current = nullptr;

// Called only from catch blocks: CurrentError takes no argument and works from the exception being
// handled.
void Report(const char* label) {
    TrappedError e = CurrentError();
    popUpMsgBox(std::string(label) + "\r\nError #: " + std::to_string(e.number) + "\r\n" + e.description, true, false);
}
// Windows line breaks as the text boxes show them.
wxString Lines(const std::string& s) {
    wxString t = wxString::FromUTF8(s);
    t.Replace("\r\n", "\n");
    return t;
}
}  // namespace

frmProp* frmProp::Current() { return g_current; }

frmProp::frmProp(wxWindow* owner) : wxDialog(owner, wxID_ANY, "Properties") {
    g_current = this;
    // An inch has 1440 twips, so 96 pixels per inch gives 15 twips per pixel. That is also the
    // default kept when the display reports no resolution.
    wxSize ppi = wxScreenDC().GetPPI();
    if (ppi.x > 0) tppX_ = 1440.0 / ppi.x;
    if (ppi.y > 0) tppY_ = 1440.0 / ppi.y;
    Form_Load();
}

frmProp::~frmProp() {
    // A newer window may have taken over the pointer; destroying the older one must not clear it.
    if (g_current == this) g_current = nullptr;
}

// Adding 0.5 before the cast rounds to the nearest pixel for the non-negative measures used here:
// at 15 twips per pixel, 816 twips are 54.4 and give 54, while 5292 are 352.8 and give 353.
int frmProp::Px(int twips, bool vertical) const {
    return static_cast<int>(twips / (vertical ? tppY_ : tppX_) + 0.5);
}

void frmProp::Form_Load() {
    try {
        const auto& sm = winui::SystemMetrics();
        ep::FormMetrics m{tppX_, tppY_, sm.frameX, sm.frameY, sm.caption, sm.borderX, sm.borderY};
        const int okHeight = 375;
        ep::FormLayout f = ep::LayOut(m, okHeight);
        SetSize(Px(f.width, false), Px(f.height, true));

        // The title line and its etched separator sit above the tab strip.
        lblTitle = new wxStaticText(this, wxID_ANY, "", wxPoint(Px(ep::kTabStrip.left, false), Px(30, true)));
        wxFont bold = lblTitle->GetFont();
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        lblTitle->SetFont(bold);
        new wxStaticLine(this, wxID_ANY, wxPoint(Px(ep::kTabStrip.left, false), Px(ep::kSeparatorTop - 15, true)),
                         wxSize(Px(ep::kTabStrip.width, false), 2));

        const int stripTop = ep::kSeparatorTop;
        // The strip starts at 480 twips, below the title, instead of at kTabStrip.top (120). Its
        // height shrinks by the same 360, from 4572 to 4212, so the bottom edge stays at 4692, the
        // edge LayOut counts from when it places the OK button.
        TabStrip1 = new wxNotebook(this, wxID_ANY, wxPoint(Px(ep::kTabStrip.left, false), Px(stripTop, true)),
                                   wxSize(Px(ep::kTabStrip.width, false), Px(ep::kTabStrip.height - stripTop + 120, true)));
        const char* tabs[3] = {"General", "Address (URL)", "HTML"};
        for (int i = 0; i < 3; ++i) {
            frTab[static_cast<size_t>(i)] = new wxPanel(TabStrip1);
            TabStrip1->AddPage(frTab[static_cast<size_t>(i)], tabs[i], i == 0);
        }
        wxPanel* g = frTab[0];
        // Row 0 has a caption but no label for its value, because the name box created after the
        // loop fills that place. The value of row r therefore sits in values[r - 1].
        for (size_t r = 0; r < 8; ++r) {
            const int top = ep::kRowTops[r];
            captions[r] = new wxStaticText(g, wxID_ANY, "", wxPoint(Px(ep::kCaptionLeft, false), Px(top, true)),
                                           wxSize(Px(ep::kCaptionWidth, false), Px(ep::kRowHeight * 2, true)));
            if (r == 0) continue;
            // The last row is taller and may wrap. The other rows are one line high and end in an
            // ellipsis when too long; multiplying by (r != 7) turns that flag into 0 for the last
            // row.
            const int h = r == 7 ? ep::kLastValueHeight : ep::kRowHeight;
            values[r - 1] = new wxStaticText(g, wxID_ANY, "", wxPoint(Px(ep::kValueLeft, false), Px(top, true)),
                                             wxSize(Px(ep::kValueWidth, false), Px(h, true)),
                                             wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END * (r != 7));
        }
        ep::TwipBox nb = ep::NameBox(false);
        tbName = new wxTextCtrl(g, wxID_ANY, "", wxPoint(Px(nb.left, false), Px(nb.top, true)),
                                wxSize(Px(nb.width, false), Px(nb.height, true)), wxTE_READONLY);
        // Creates the caption and value boxes of one page and stores them through the reference
        // parameters. The caption is a borderless read-only text box in the page's colour, so it
        // looks like a label but its text can still be selected.
        auto pair = [&](wxPanel* p, wxTextCtrl*& label, wxTextCtrl*& value) {
            const long style = wxTE_MULTILINE | wxTE_READONLY | wxBORDER_NONE;
            label = new wxTextCtrl(p, wxID_ANY, "", wxPoint(Px(ep::kCaptionLeft, false), Px(240, true)),
                                   wxSize(Px(ep::kCaptionWidth, false), Px(600, true)), style);
            label->SetBackgroundColour(p->GetBackgroundColour());
            value = new wxTextCtrl(p, wxID_ANY, "", wxPoint(Px(ep::kValueLeft, false), Px(240, true)),
                                   wxSize(Px(ep::kValueWidth, false), Px(3000, true)), wxTE_MULTILINE | wxTE_READONLY);
        };
        pair(frTab[1], tbLabel3, tbValue);
        pair(frTab[2], tbHTMLLabel, tbHTML);

        // Right-aligned with the tab strip: the left edge is 120 + 5292 - 1215 = 4197 twips, the
        // right edge 5412.
        const wxRect okRect(Px(ep::kTabStrip.left + ep::kTabStrip.width - 1215, false), Px(f.okTop, true),
                            Px(1215, false), Px(okHeight, true));
        cmdOK = std::make_unique<comctl::HostedButton>();
        if (cmdOK->Create(this, "OK", okRect, true)) {
            cmdOK->OnClick = [this] { ClickOK(); };
        } else {
            // Without the button module the window still closes.
            cmdOK.reset();
            okFallback_ = new wxButton(this, wxID_OK, "OK", okRect.GetPosition(), okRect.GetSize());
            okFallback_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClickOK(); });
        }
        // Escape takes the same way out as OK. Other keys must be skipped, or the control with the
        // focus would not get them.
        Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
            if (e.GetKeyCode() == WXK_ESCAPE) ClickOK();
            else e.Skip();
        });
        // Bound only after the three pages exist, so a change event raised while adding them
        // cannot reach ShowPage with panels still null.
        TabStrip1->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &frmProp::TabStrip1_Click, this);
        sizeFrame(0);
        CenterInBrowser();
        for (int i = 0; i < 3; ++i) sizeFrame(i);
        ShowPage(0);
    } catch (...) {
        Report("Prop: Form_Load Module.");
    }
}

// Changes no size. It only checks that the index is 0 to 2 and the page was created; otherwise
// error 9 is raised and reported right here.
void frmProp::sizeFrame(int i) {
    try {
        // The notebook places its pages; they only need to exist.
        if (i < 0 || i > 2 || !frTab[static_cast<size_t>(i)]) RaiseError(9);
    } catch (...) {
        Report("Prop: sizeFrame Module.");
    }
}

void frmProp::ShowPage(int page) {
    // Disabling the pages that are not shown keeps their controls from taking focus or input.
    for (int i = 0; i < 3; ++i) frTab[static_cast<size_t>(i)]->Enable(i == page);
    // ChangeSelection sends no page-changed event, unlike SetSelection, so this does not come back
    // through TabStrip1_Click.
    if (TabStrip1->GetSelection() != page) TabStrip1->ChangeSelection(static_cast<size_t>(page));
}

void frmProp::TabStrip1_Click(wxBookCtrlEvent& e) {
    try {
        ShowPage(e.GetSelection());
    } catch (...) {
        Report("Prop: TabStrip1_Click Module.");
    }
}

int frmProp::SelectedPage() const { return TabStrip1->GetSelection(); }
// IsShown tells the caption's own state, so the answer does not depend on which tab is selected.
bool frmProp::NameCaptionShown() const { return captions[0]->IsShown(); }

void frmProp::ClickOK() {
    try {
        // EndModal is valid only while ShowModal is running; a window shown modelessly is closed
        // instead. A failure on either way is swallowed without a report.
        if (IsModal()) EndModal(wxID_OK);
        else Close();
    } catch (...) {
    }
}

void frmProp::CenterInBrowser() {
    try {
        // Over the main window, the window it was opened from.
        centerFrom(this, 2, dynamic_cast<wxTopLevelWindow*>(GetParent()));
    } catch (...) {
        Report("Prop: CenterInBrowser Module.");
    }
}

void frmProp::LoadLabels(const std::array<std::string, 10>& text) {
    try {
        // SetLabel treats "&" as a mnemonic marker, so a caption that should show one needs "&&".
        // The page values in Loadvalues are escaped instead.
        for (size_t r = 0; r < 8; ++r) captions[r]->SetLabel(Lines(text[r]));
        tbLabel3->SetValue(Lines(text[8]));
        tbHTMLLabel->SetValue(Lines(text[9]));
    } catch (...) {
        Report("Prop: LoadLabels Module.");
    }
}

void frmProp::Loadvalues(const std::string& title, const std::array<std::string, 10>& v) {
    try {
        // Page values are shown as they are: an "&" in them is no mnemonic.
        lblTitle->SetLabelText(wxString::FromUTF8(title));
        tbName->SetValue(wxString::FromUTF8(v[0]));
        for (size_t r = 1; r < 8; ++r) values[r - 1]->SetLabelText(wxString::FromUTF8(v[r]));
        tbValue->SetValue(wxString::FromUTF8(v[8]));
        tbHTML->SetValue(wxString::FromUTF8(v[9]));
        // Captions are created empty, so calling this before LoadLabels also counts as an empty
        // caption. Nothing shows the caption again or moves the name box back afterwards, so the
        // switch lasts for the life of the window.
        if (captions[0]->GetLabel().empty()) {
            captions[0]->Hide();
            ep::TwipBox nb = ep::NameBox(true);
            tbName->SetSize(Px(nb.left, false), Px(nb.top, true), Px(nb.width, false), Px(nb.height, true));
        }
    } catch (...) {
        Report("Prop: LoadValues Module.");
    }
}

}  // namespace tabrelle
