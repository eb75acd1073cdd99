// The main window's status bar: panel layout, the progress picture, the
// download animation, help on a double-click, and the two blinkers.
#include <wx/dcmemory.h>
#include <wx/mstream.h>
#include <wx/settings.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/utilities.h"
#include "app/mainwindow/form_support.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "assets/toolbars/toolbar_pictures.h"
#include "imaging/devicecontext.h"
#include "platform/com/dispatch.h"
#include "platform/com/server.h"
#include "platform/shell/htmlhelp.h"
#include "platform/shell/shell.h"
#include "platform/winui/pump.h"
#include "platform/winui/twips.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {

namespace {

using namespace formsupport;

// Builds the six-panel status bar, keeps its panel widths in step with the form, and runs the
// small timers and mode labels around it. BuildStatusBar has to run first, because the other
// status bar methods use the bar, the animation control or the timer handlers it sets up. The
// animation is a separate control laid over panel 4, so a change of layout has to move it as well.
// PanelBar4 draws the active panel's downloads into pbPbar and hands that bitmap to a status
// panel; ResetStatusBar later blanks the same bitmap. Widths and offsets are worked out in twips
// and turned into pixels only when a control is moved.
wxBitmap PadlockPicture(const std::string& name, int height) {
    const auto png = pictures::ToolbarPicture(name, height);
    if (!png.data) return wxBitmap();
    wxMemoryInputStream in(png.data, png.size);
    wxImage img(in, wxBITMAP_TYPE_PNG);
    return img.IsOk() ? wxBitmap(img) : wxBitmap();
}

// Turns a failed COM call into a VbError, so PanelBar4's single catch block deals with it like its
// other errors. Success codes other than S_OK pass.
void Check(HRESULT hr) {
    if (FAILED(hr)) throw VbError(kErrInvalidCall, "PanelBar4", "Invalid procedure call or argument");
}

// Copies the bar's widths into a plain struct for the layout arithmetic. Bar panels count from 1
// and the arrays from 0, so panel 4 is w[3]. The bar must already have its six panels.
StatusPanelWidths WidthsOf(comctl::StatusBar& bar) {
    StatusPanelWidths p;
    for (int i = 0; i < 6; ++i) {
        p.w[i] = bar.Panel(i + 1).Width;
        p.min[i] = bar.Panel(i + 1).MinWidth;
    }
    p.progressVisible = bar.Panel(2).Visible;
    return p;
}

}  // namespace

void frmVelmora::BuildStatusBar() {
    StatusBar1 = new comctl::StatusBar(this);
    // The order of these calls fixes the panel numbers used elsewhere: 2 is the progress panel, 4
    // lies under the animation, 5 holds the padlock. Inserting a panel would shift them all.
    StatusBar1->AddPanel("Status", "Double-Click Me!", 1440);
    StatusBar1->AddPanel("ProgressBar", "Double-Click Me!", 1440);
    StatusBar1->AddPanel("Percent", "% of Download Completed", 600);
    StatusBar1->AddPanel("AVI", "", 192);
    StatusBar1->AddPanel("Secure", "Double-Click Me!", 1440);
    StatusBar1->AddPanel("PopUp", "Double-Click Me!", 100);
    StatusBar1->PanelDblClick = [this](int panel) { StatusBar1_PanelDblClick(panel); };
    aviDownload = new comctl::Animation(this);
    aviDownload->SetSize(16, 20);
    ilPadLock28x16.Add("PadLock", PadlockPicture("PadLock", 16));
    ilPadLock28x21.Add("PadLock", PadlockPicture("PadLock", 21));

    // The timers get only an interval and a handler here; each is enabled later by the code that
    // needs it.
    TimerAdjustAVI.SetInterval(120);
    TimerAdjustAVI.OnTimer = [this] { TimerAdjustAVI_Timer(); };
    TimerIndicator.SetInterval(1000);
    TimerIndicator.OnTimer = [this] { TimerIndicator_Timer(); };
    TimerInfoIconBlinker.SetInterval(200);
    TimerInfoIconBlinker.OnTimer = [this] { TimerInfoIconBlinker_Timer(); };
}

void frmVelmora::SetStatusPanelText(int panel, const std::string& text) {
    if (panel < 1 || panel > StatusBar1->PanelCount()) return;
    StatusBar1->Panel(panel).Text = text;
    StatusBar1->RefreshPanels();
}

// Works on a copy of the widths and writes back only panel 2's visibility. The fitted width is
// returned, cut to a whole number, for the caller to assign; ResetStatusBar gives it to panel 1.
// Returns 0 while the application closes or when anything throws.
std::int16_t frmVelmora::FitStatusPanels(bool& showProgress) {
    try {
        if (Flags.AppClosing) return 0;
        StatusPanelWidths p = WidthsOf(*StatusBar1);
        const double w = FitStatusPanelWidth(showProgress, FormWidthTwips(), p, CurrentLayoutMetrics());
        StatusBar1->Panel(2).Visible = p.progressVisible;
        StatusBar1->RefreshPanels();
        return static_cast<std::int16_t>(w);
    } catch (...) {
        return 0;
    }
}

void frmVelmora::LayoutStatusPanels() {
    try {
        const LayoutMetrics m = CurrentLayoutMetrics();
        StatusPanelWidths p = WidthsOf(*StatusBar1);
        LayoutStatusPanelWidths(FormWidthTwips(), TwX(aviDownload->GetSize().x), p, m);
        for (int i = 0; i < 6; ++i) {
            StatusBar1->Panel(i + 1).Width = p.w[i];
            StatusBar1->Panel(i + 1).MinWidth = p.min[i];
        }
        const double frameAcross = winui::RoundHalfEven(m.tppx * m.dlgFrameX);
        const double frameDown = winui::RoundHalfEven(m.tppy * m.dlgFrameY);
        // With 15 twips per pixel, a 3-pixel frame and panel 4 starting at 6000 twips, this gives
        // 45 + 6000 - 15 = 6030 twips, which is pixel 402.
        aviDownload->Move(PxX(frameAcross + StatusBar1->PanelLeft(4) - m.tppx),
                          StatusBar1->GetPosition().y + PxY(frameDown));
        // The control and the status bar are both children of the form, so it must be raised to
        // stay visible above the bar.
        aviDownload->Raise();
        StatusBar1->RefreshPanels();
    } catch (...) {
    }
}

// Only arms the timer; the box is placed when it fires 120 ms later. Further calls while it is
// pending do not restart the wait, so several requests end in one placement.
void frmVelmora::ShowAnimationBox() {
    if (!TimerAdjustAVI.Enabled()) TimerAdjustAVI.SetEnabled(true);
}

void frmVelmora::TimerAdjustAVI_Timer() {
    try {
        // Switched off before the work, which makes the timer fire once per request even if the
        // placement throws.
        TimerAdjustAVI.SetEnabled(false);
        PlaceAnimationBox();
    } catch (...) {
        Report("TimerAdjustAVI Module Error #: ");
    }
}

void frmVelmora::PlaceAnimationBox() {
    const LayoutMetrics m = CurrentLayoutMetrics();
    const double frameAcross = winui::RoundHalfEven(m.tppx * m.dlgFrameX);
    const double frameDown = winui::RoundHalfEven(m.tppy * m.dlgFrameY);
    auto& p4 = StatusBar1->Panel(4);
    // Panel 4 is made as wide as the animation plus one frame: 16 pixels at 15 twips and a 3-pixel
    // frame give 240 + 45 = 285 twips. MinWidth gets the same value.
    p4.Width = p4.MinWidth = TwX(aviDownload->GetSize().x) + frameAcross;
    StatusBar1->RefreshPanels();
    aviDownload->Move(PxX(frameAcross + StatusBar1->PanelLeft(4) - m.tppx),
                      StatusBar1->GetPosition().y + PxY(frameDown));
    aviDownload->Raise();
}

// Plays the clip already opened in the box and then sets AnimationPlaying. If Play throws, the
// flag keeps its old value.
void frmVelmora::StopDownloadAnimation() {
    try {
        aviDownload->Play();
        AnimationPlaying = true;
    } catch (...) {
    }
}

// Acts only when AnimationPlaying is set, which StopDownloadAnimation does. It stops and closes
// the clip, opens it afresh, and has the box placed again. The flag is cleared last, so a throw on
// the way leaves it set and the next call repeats the work.
void frmVelmora::StartDownloadAnimation() {
    if (!AnimationPlaying) return;
    aviDownload->Stop();
    aviDownload->Close();
    // A missing or unreadable clip leaves the box empty.
    aviDownload->Open(shell::ProgramFolder() + "/download.gif");
    aviDownload->SetSize(PxX(16 * winui::TwipsPerPixelX()), PxY(20 * winui::TwipsPerPixelY()));
    ShowAnimationBox();
    AnimationPlaying = false;
}

void frmVelmora::ResetStatusBar(bool relayout) {
    try {
        if (pbPbar.IsOk()) {
            // The DC lives only in this block, so the bitmap is no longer selected into it when
            // the panel receives it below.
            wxMemoryDC dc(pbPbar);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
        }
        StatusBar1->Panel(2).Picture = pbPbar;
        if (relayout) {
            // Hidden before FitStatusPanels runs, because that method reads panel 2's visibility
            // as input to the fit.
            StatusBar1->Panel(2).Visible = false;
            bool show = false;
            StatusBar1->Panel(1).Width = FitStatusPanels(show);
            StatusBar1->Panel(3).Text = "Done";
        }
        StatusBar1->RefreshPanels();
    } catch (...) {
    }
}

// Draws one bar per loaded document of the active panel and shows the result in the given status
// panel. Events run several times on the way, so the state is checked again after them and the
// drawing is given up if the panel moved or closed. Such a return leaves the status panel's
// picture alone, since it is assigned only at the end.
void frmVelmora::PanelBar4(comctl::StatusBar& statusBar, std::int16_t panelIndex) {
    if (Flags.AppClosing || PanelBarBusy) return;
    PanelBarBusy = true;
    // Resets the busy flag on every return and on a throw. The flag turns away a second call that
    // arrives while this one is letting events run.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{PanelBarBusy};
    try {
        if (PanelUBound() < 0) return;
        const wxRect r = statusBar.PanelRect(panelIndex);
        const std::int16_t active = Panels.ActivePanel;
        cSinkArrayClass& panel = Panel(active);
        // The reads of the documents below wait for the page and let events
        // run; a close among them takes the panel (each read holds its own
        // sink). The panel lives until this returns.
        const std::shared_ptr<cSinkArrayClass> keepPanel = panel.shared_from_this();
        // The index alone is not enough: after a deletion another panel may sit at the same
        // position. The id shows whether it is still the same one.
        const std::uint64_t id = panel.Id();
        const int docs = panel.ArrayCount();
        if (docs < 0 || Flags.AppClosing || Panels.ActivePanel != active || FindPanelById(id) != active) return;
        if (r.GetRight() + 1 == 0 || r.GetBottom() + 1 == 0 || !statusBar.Panel(panelIndex).Visible) return;
        // w is the last pixel column, while h is a row count one short of the panel's height. A
        // 100 by 20 panel gives w = 99, h = 19 and a bitmap of 100 by 19.
        const int w = r.width - 1, h = r.height - 1;
        if (w <= 0 || h <= 0) return;
        pbPbar = wxBitmap(w + 1, h);
        wxMemoryDC dc(pbPbar);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // Created on first use and kept in the member for later drawings.
        if (!StatusBarPicture) Check(com::CreateObject("ImageControl.ImageControl", &StatusBarPicture));
        IDispatch* pic = StatusBarPicture.get();
        {
            imaging::DcHandle hdc(dc);
            Check(com::CallMethod(pic, "CreateFromDC", {Variant(hdc.get()), Variant(0), Variant(0), Variant(w + 1),
                                                        Variant(h)}));
        }
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        const std::int32_t faceRgb = static_cast<std::int32_t>(TranslateOleColor(0x8000000F));
        (void)face;
        Check(com::CallMethod(pic, "DrawRect", {Variant(1), Variant(0), Variant(w), Variant(h - 1), Variant(faceRgb)}));
        // Which documents get a bar, in order.
        std::vector<double> percents;
        std::vector<std::int16_t> docsDrawn;
        // The upper bound is read again on each pass because the reads may change the list.
        // Documents that are missing or have no URL add no percentage.
        for (std::int16_t i = 0; i <= panel.Ubound_oIESinkArray(); ++i) {
            // Each read may let events run: a list changed meanwhile ends the
            // picture.
            const bool skip = panel.oIESinkIsNothing(i) || panel.oIESinkURL(i).empty();
            if (Flags.AppClosing || FindPanelById(id) != active) return;
            if (skip) continue;
            percents.push_back(panel.oIESinkPercentDone(i));
            if (Flags.AppClosing || FindPanelById(id) != active) return;
        }
        // docs is the full count, while percents holds only the documents that passed the filter:
        // three documents, one without a URL, give docs = 3 and two percentages.
        const ProgressPicture bars = ProgressBars(w, h, docs, percents);
        const std::int32_t green = static_cast<std::int32_t>(TranslateOleColor(0x00FF00));
        for (const PixelBox& b : bars.bars) {
            Check(com::CallMethod(pic, "DrawRect", {Variant(b.x1), Variant(b.y1), Variant(b.x2), Variant(b.y2),
                                                    Variant(green)}));
            if (Flags.AppClosing) return;
            winui::DoEvents();
            // The panel may have changed, gone or rebuilt its documents meanwhile.
            if (Flags.AppClosing || Panels.ActivePanel != active || FindPanelById(id) != active) return;
        }
        {
            imaging::DcHandle hdc(dc);
            // The target size is passed in twips: w = 99 at 15 twips per pixel becomes 1485.
            Check(com::CallMethod(pic, "DrawAtWidth", {Variant(hdc.get()), Variant(0), Variant(0),
                                                       Variant(static_cast<std::int32_t>(winui::TwipsPerPixelX() * w)),
                                                       Variant(static_cast<std::int32_t>(winui::TwipsPerPixelY() * h))}));
        }
        // wxWidgets needs a bitmap deselected from its memory DC before it is used elsewhere, here
        // as the panel's picture.
        dc.SelectObject(wxNullBitmap);
        winui::DoEvents();
        if (Flags.AppClosing) return;
        statusBar.Panel(panelIndex).AutoSize = 0;
        statusBar.Panel(panelIndex).Picture = pbPbar;
        statusBar.RefreshPanels();
        winui::DoEvents();
    } catch (...) {
        const Trapped e = Current();
        // Error 9 is Visual Basic's "Subscript out of range", which can arise when a list shrinks
        // while events run. It ends the drawing without a message box.
        if (e.number == 9) return;
        popUpMsgBox("Error in PanelBar4: \r\nError #:" + std::to_string(e.number) + "\r\n" + e.description, true,
                    false);
    }
}

// The panel number is ignored, so a double-click on any panel opens the same topic. The part after
// ">" names the help window.
void frmVelmora::StatusBar1_PanelDblClick(int) {
    try {
        shell::HtmlHelpA(this, shell::ProgramFolder() + "/Tabrelle.chm::/statusbar.htm>main", shell::HH_DISPLAY_TOPIC,
                         0);
    } catch (...) {
        Report("StatusBar1_PanelDblClick Module Error #: ");
    }
}

// Only heights 16 and 21 have an image list. Any other height, or a picture that is not found,
// clears the padlock, but the tooltip is still set.
void frmVelmora::SetPadlock(int listHeight, const std::string& toolTip) {
    const comctl::ImageList* list = listHeight == 16 ? &ilPadLock28x16 : listHeight == 21 ? &ilPadLock28x21 : nullptr;
    const wxBitmap* pic = list ? list->Get("PadLock") : nullptr;
    auto& panel = StatusBar1->Panel(5);
    panel.Picture = pic ? *pic : wxBitmap();
    panel.ToolTip = toolTip;
    StatusBar1->RefreshPanels();
}

// A caption came or went: the strip is laid out again; the browsers move
// only when the strip's height changed.
void frmVelmora::StripChanged() {
    try {
        const int before = CoolBarRightBox->GetSize().y;
        LayoutRightBoxStrip();
        if (CoolBarRightBox->GetSize().y != before) ResizeAllWebBrowsers();
    } catch (...) {
        Report("pbRightBox_Resize Module Error #: ");
    }
}

// Passing blink as false does not stop a blink already running; ClearModeTitle does that. The
// strip is laid out last, once text, font and visibility are final.
void frmVelmora::SetModeTitle(const std::string& text, bool bold, bool blink) {
    lbRtBox1->SetLabel(wxString::FromUTF8(text));
    wxFont f = lbRtBox1->GetFont();
    f.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    lbRtBox1->SetFont(f);
    lbRtBox1->Show();
    if (blink) TimerIndicator.SetEnabled(true);
    StripChanged();
}

// Only repaints the label; unlike SetModeTitle it neither shows it nor lays out the strip again.
void frmVelmora::SetModeDetail(const std::string& text, bool bold, bool italic) {
    lbRtBox2->SetLabel(wxString::FromUTF8(text));
    wxFont f = lbRtBox2->GetFont();
    f.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    f.SetStyle(italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    lbRtBox2->SetFont(f);
    lbRtBox2->Refresh();
}

void frmVelmora::ClearModeTitle() {
    // Stopped first, because a tick would show the label again. The colour goes back to black
    // below since a tick may have changed it.
    TimerIndicator.SetEnabled(false);
    lbRtBox1->Hide();
    lbRtBox1->SetLabel("");
    lbRtBox1->SetForegroundColour(*wxBLACK);
    StripChanged();
}

void frmVelmora::TimerIndicator_Timer() {
    try {
        lbRtBox1->Show();
        TimerIndicator.SetEnabled(false);
        std::uint32_t colour = 0;
        const int interval = TimerIndicator.Interval();
        // The current interval serves as the blink's state: IndicatorNext derives the next
        // interval and colour from it. An unchanged interval means there is nothing to repaint.
        const int next = IndicatorNext(interval, colour);
        if (next != interval) {
            TimerIndicator.SetInterval(next);
            // The colour is packed with red in the high byte: 0xFF8000 becomes 255, 128, 0.
            lbRtBox1->SetForegroundColour(wxColour((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
            lbRtBox1->Refresh();
        }
        // Reached only when nothing threw; after an error the timer stays off, so the report is
        // not repeated on each tick.
        TimerIndicator.SetEnabled(true);
    } catch (...) {
        Report("TimerIndicator_Timer Module Error #: ");
    }
}

void frmVelmora::TimerInfoIconBlinker_Timer() {
    try {
        bool stop = false;
        const std::string image = InfoBlink.Tick(stop);
        // The image is set even on the last tick, so the button keeps the one that came with the
        // stop. The timer goes off before DoEvents, which could otherwise let another tick in.
        Toolbar2->SetImage("ERROR", image);
        if (stop) TimerInfoIconBlinker.SetEnabled(false);
        winui::DoEvents();
    } catch (...) {
        Report("TimerInfoIconBlinker_Timer Module Error #: ");
    }
}

}  // namespace tabrelle
