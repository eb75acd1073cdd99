/*
 * Shows the program's messages in one modeless dialog that is sized to its text. LoadAlarmDialog
 * creates or returns the single instance, and customShow loads it once, then measures the texts,
 * lets the layout functions change layout_ in twips and has ApplyLayout move the controls to
 * match. The OK button and the close box both end in OKButton_Click, which gives up the instance
 * and destroys the window, so a pointer to the dialog must not be kept across event handling.
 * While a modal window is up, the message goes to a plain message box instead.
 */
#include "app/foundation/frmAlarmDialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/mainwindow.h"
#include "app/foundation/prompter.h"
#include "app/foundation/textwrap.h"
#include "platform/winui/pump.h"
#include "platform/winui/twips.h"
#include "platform/winui/window.h"

namespace tabrelle {
namespace {

// Names the delay in words, so it must be kept in step with kCloseAfterMs, which starts the timer.
const char kCloseNote[] = "This Dialog Box will Automatically Close 45 Seconds After it Opens.";
const char kHint[] = "icon in the toolbar to recall the last Error Message.";

// The weak reference does not own the dialog and turns null by itself when the window is deleted,
// so it can't dangle.
wxWeakRef<frmAlarmDialog>& Instance() {
    static wxWeakRef<frmAlarmDialog> instance;
    return instance;
}

wxRect ToPixels(const TwipRect& r) {
    return wxRect(winui::TwipsToPixelsX(r.Left), winui::TwipsToPixelsY(r.Top), winui::TwipsToPixelsX(r.Width),
                  winui::TwipsToPixelsY(r.Height));
}

// A modal window of the program is up: a modeless dialog would get no input.
bool ModalWindowShown() {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* d = dynamic_cast<wxDialog*>(w);
        if (d && d->IsModal()) return true;
    }
    return false;
}

}  // namespace

frmAlarmDialog::frmAlarmDialog()
    : wxDialog(nullptr, wxID_ANY, "Tabrelle Message Box", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "frmAlarmDialog"),
      Timer1(this) {
    // Without wxST_NO_AUTORESIZE the label would resize itself to each new text and lose the box
    // the layout gives it.
    lbMessage = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    lbTime = new wxStaticText(this, wxID_ANY, "");
    Line1 = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxSize(2, 10), wxLI_VERTICAL);
    OKButton = new wxButton(this, wxID_OK, "OK");
    Label2 = new wxStaticText(this, wxID_ANY, kCloseNote);
    Label1 = new wxStaticText(this, wxID_ANY, "Click the");
    Image1 = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_ERROR, wxART_TOOLBAR, wxSize(24, 24)));
    Label3 = new wxStaticText(this, wxID_ANY, kHint);
    // The event is not skipped, so wxDialog's own handling of wxID_OK does not run as well.
    OKButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OKButton_Click(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Timer1_Timer(); });
    // By default a closed dialog is merely hidden; this route destroys it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OKButton_Click(); });

    // Outer size less client size is the caption and borders, which the layout needs because its
    // outer sizes include them.
    const wxSize outer = GetSize(), client = GetClientSize();
    layout_ = AlarmLayout::Design(winui::PixelsToTwipsX(outer.x - client.x), winui::PixelsToTwipsY(outer.y - client.y));
    SetClientSize(winui::TwipsToPixelsX(6396), winui::TwipsToPixelsY(3312));
    ApplyLayout();
}

frmAlarmDialog::~frmAlarmDialog() { Timer1.Stop(); }

frmAlarmDialog* AlarmDialog() { return Instance().get(); }

void UnloadAlarmDialog() {
    if (frmAlarmDialog* d = Instance().get()) {
        d->Timer1.Stop();
        // Cleared before Destroy, since a top-level window is deleted later, in idle time; until
        // then LoadAlarmDialog would hand out the dying dialog.
        Instance() = nullptr;
        d->Destroy();
    }
}

std::string frmAlarmDialog::MessageText() const { return lbMessage->GetLabelText().utf8_string(); }
std::string frmAlarmDialog::TimeText() const { return lbTime->GetLabelText().utf8_string(); }
bool frmAlarmDialog::HintShown() const { return Label1->IsShown() && Image1->IsShown() && Label3->IsShown(); }

void frmAlarmDialog::ApplyLayout() {
    SetSize(winui::TwipsToPixelsX(layout_.OuterWidth), winui::TwipsToPixelsY(layout_.OuterHeight));
    lbMessage->SetSize(ToPixels(layout_.lbMessage));
    lbTime->SetSize(ToPixels(layout_.lbTime));
    OKButton->SetSize(ToPixels(layout_.OKButton));
    Label2->SetSize(ToPixels(layout_.Label2));
    Label1->SetSize(ToPixels(layout_.Label1));
    Image1->SetSize(ToPixels(layout_.Image1));
    Label3->SetSize(ToPixels(layout_.Label3));
    const int top = winui::TwipsToPixelsY(layout_.LineUpperY);
    // The height is the difference of the converted ends, so rounding can't shift the lower end
    // away from its place.
    Line1->SetSize(winui::TwipsToPixelsX(layout_.LineX), top, 2, winui::TwipsToPixelsY(layout_.LineLowerY) - top);
    Label1->Show(layout_.HintVisible);
    Image1->Show(layout_.HintVisible);
    Label3->Show(layout_.HintVisible);
}

namespace {

// A text's width in a label's font, in twips.
TextWidth WidthIn(wxStaticText* label) {
    return [label](const std::string& text) {
        return winui::PixelsToTwipsX(label->GetTextExtent(wxString::FromUTF8(text)).x);
    };
}

// A width in twips as the label's box will have it on the screen.
double OnScreenWidth(double twips) { return winui::PixelsToTwipsX(winui::TwipsToPixelsX(twips)); }

// Wraps a label's text to its box's width and shows it so; the height of
// the wrapped text, in twips. The text is shown as it is: an "&" is no
// mnemonic here.
double ShowWrapped(wxStaticText* label, const std::string& text, double width) {
    const wxString shown = wxString::FromUTF8(JoinLines(WrapText(text, OnScreenWidth(width), WidthIn(label))));
    // GetLabelText returns the text without the escaping SetLabelText adds, so an unchanged text
    // compares equal and is not set again.
    if (label->GetLabelText() != shown) label->SetLabelText(shown);
    wxCoord w = 0, h = 0;
    wxClientDC dc(label);
    // A new device context does not have to carry the label's font, and the height would then
    // belong to another one.
    dc.SetFont(label->GetFont());
    dc.GetMultiLineTextExtent(shown, &w, &h);
    return winui::PixelsToTwipsY(h);
}

}  // namespace

void frmAlarmDialog::Form_Load() {
    try {
        centerFrom(this, 4);
        winui::SetTopMost(this, true);
        DebugBeep(1000, 100, true);
        lbTime->SetLabelText(wxString::FromUTF8("Time of Alarm: " + DateText() + " " + TimeOfDayText()));
        Timer1.Start(kCloseAfterMs);
        // Set before events are pumped, so a customShow that arrives during the pump does not load
        // a second time.
        loaded_ = true;
        winui::DoEvents();
        // The pump may have run OKButton_Click, which clears the instance; only a dialog that is
        // still current may touch its button.
        if (Instance().get() == this) OKButton->Refresh();
    } catch (...) {
        const TrappedError e = CurrentError();
        MsgBox("AlarmDialog Load Module Error #: " + std::to_string(e.number) + "\r\n" + e.description, vbCritical,
               "Error!");
    }
}

void frmAlarmDialog::customShow(const std::string& message, bool isError) {
    // Form_Load pumps events and the dialog can be deleted meanwhile; the reference is then null
    // and no member may be used.
    wxWeakRef<frmAlarmDialog> self(this);
    try {
        if (!loaded_) Form_Load();
        if (!self) return;
        if (isError && MainWindow()) MainWindow()->EnableErrorButton();
        // Words never break: the columns widen for their widest words
        // (the message's as far as the screen allows), then the texts wrap.
        const wxRect screen = wxDisplay(static_cast<const wxWindow*>(this)).GetClientArea();
        WidenForWords(layout_, WidestWord(kCloseNote, WidthIn(Label2)), WidestWord(kHint, WidthIn(Label3)),
                      WidestWord(message, WidthIn(lbMessage)), WidthIn(lbTime)(TimeText()),
                      winui::PixelsToTwipsX(screen.width));
        // Heights depend on the widths, so this has to follow WidenForWords.
        FitRightColumn(layout_, ShowWrapped(Label2, kCloseNote, layout_.Label2.Width),
                       ShowWrapped(Label3, kHint, layout_.Label3.Width), WidthIn(Label1)("Click the"));
        // A message too long for the screen's height takes its width.
        double messageHeight = ShowWrapped(lbMessage, message, layout_.lbMessage.Width);
        // After a widening the first height belongs to the narrower column, so the message is
        // wrapped again.
        if (WidenForHeight(layout_, messageHeight, winui::PixelsToTwipsX(screen.width),
                           winui::PixelsToTwipsY(screen.height)))
            messageHeight = ShowWrapped(lbMessage, message, layout_.lbMessage.Width);
        FitAlarmLayout(layout_, isError, messageHeight);
        KeepColumnsInside(layout_);
        ApplyLayout();
        // Grown, it stays on the screen.
        const wxRect at = GetRect();
        Move(KeepInside(at.x, at.width, screen.x, screen.width), KeepInside(at.y, at.height, screen.y, screen.height));
        // Raised before Show, so the dialog does not appear unusable behind a modal window; the
        // handler below catches the 401 and shows the text itself.
        if (ModalWindowShown() || IsModal()) RaiseError(401);
        Show();
        DebugBeep(500, 100, true);
        winui::SetTopMost(this, true);
        OKButton->SetFocus();
    } catch (...) {
        const TrappedError e = CurrentError();
        if (e.number == 401) {
            if (isError)
                MsgBox("Error: " + message, vbCritical, "Tabrelle Error");
            else
                MsgBox(message, vbExclamation, "Tabrelle Message");
        }
        MsgBox("Tabrelle Custom Message Dialog, CustomShow Module Error #: " + std::to_string(e.number) + "\r\n" +
                   e.description,
               vbCritical, "ERROR!");
    }
}

void frmAlarmDialog::OKButton_Click() {
    // Every failure here is ignored: closing must always work.
    try {
        Timer1.Stop();
        // A failure here is swallowed, so the window is still destroyed.
        if (IMainWindow* main = MainWindow()) main->EnableAndShow();
    } catch (...) {
    }
    // Another dialog may already hold the place, and that reference must stay.
    if (Instance().get() == this) Instance() = nullptr;
    Destroy();
}

// Creates the window only; loading waits for the first customShow. Once the old dialog is given
// up, the next call builds a new one with the design layout.
frmAlarmDialog* LoadAlarmDialog() {
    if (!Instance()) Instance() = new frmAlarmDialog();
    return Instance().get();
}

}  // namespace tabrelle
