// The main window's layout: the regions between the cool bar and the status
// bar, the panes' strips, the panel column and its splitter, the browser
// controls' places.
#include <wx/app.h>
#include <wx/dcclient.h>

#include <algorithm>
#include <stdexcept>

#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/form_support.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "platform/winui/metrics.h"
#include "platform/winui/pump.h"
#include "platform/winui/twips.h"
#include "shared/modRegFunctions.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {

using namespace formsupport;

// The splitter's screen: the form's capture, the display's cursor, and a
// thin grey window standing in for the inverted line.
class frmVelmora::SplitScreen : public ISplitScreen {
public:
    // Serves one form for its whole life, which is why the window handles passed to the methods
    // below are ignored.
    explicit SplitScreen(frmVelmora& f) : f_(f) {}
    void Capture(std::uintptr_t) override {
        // The test keeps the form from capturing a mouse it already holds. The release below is
        // guarded too, since wx asserts when a window gives up a capture it does not have.
        if (!f_.HasCapture()) f_.CaptureMouse();
    }
    void ReleaseCapture() override {
        if (f_.HasCapture()) f_.ReleaseMouse();
    }
    ScreenRect WindowRect(std::uintptr_t) override {
        const wxRect r = f_.GetScreenRect();
        // Right and bottom are one past the last pixel, so width is right minus left, as
        // InvertRect counts on.
        return {r.x, r.y, r.x + r.width, r.y + r.height};
    }
    ScreenRect ClientRectOnScreen(std::uintptr_t) override {
        const wxPoint o = f_.ClientToScreen(wxPoint(0, 0));
        const wxSize s = f_.GetClientSize();
        return {o.x, o.y, o.x + s.x, o.y + s.y};
    }
    std::string ClassName(std::uintptr_t) override { return wxString(f_.GetClassInfo()->GetClassName()).utf8_string(); }
    void CursorPos(std::int32_t& x, std::int32_t& y) override {
        const wxPoint p = wxGetMousePosition();
        x = p.x, y = p.y;
    }
    // GTK cannot draw inverted on the screen: the line is a window raised
    // above the panes, shown by one draw and hidden by the next of the same
    // rectangle.
    void InvertRect(const ScreenRect& r) override {
        // Made at the first draw. It is a child of the form, so wx destroys it with the form and
        // nothing here deletes it.
        if (!line_) {
            line_ = new wxWindow(&f_, wxID_ANY, wxDefaultPosition, wxSize(1, 1), wxBORDER_NONE);
            line_->SetBackgroundColour(wxColour(128, 128, 128));
            line_->Hide();
        }
        if (line_->IsShown() && r == shown_) {
            line_->Hide();
            return;
        }
        shown_ = r;
        const wxPoint o = f_.ScreenToClient(wxPoint(r.left, r.top));
        // A flat or reversed rectangle still gives one pixel. The rectangle comes in screen
        // coordinates, while a child window is placed in those of the form.
        line_->SetSize(o.x, o.y, std::max(1, r.right - r.left), std::max(1, r.bottom - r.top));
        line_->Show();
        line_->Raise();
        // Paints at once; otherwise the line would wait for the next paint event and trail behind
        // the drag.
        line_->Update();
    }
    void ScreenToClient(std::uintptr_t, std::int32_t& x, std::int32_t& y) override {
        const wxPoint p = f_.ScreenToClient(wxPoint(x, y));
        x = p.x, y = p.y;
    }
    void FocusActiveBrowser() override {
        if (IPanelHost* host = PanelHost()) {
            // A negative panel number becomes a huge unsigned one, so the single comparison below
            // rejects both ends of the range. MapArray then turns the panel number into the one
            // the host knows.
            const auto a = static_cast<size_t>(Panels.ActivePanel);
            if (a < Panels.MapArray.size()) host->FocusBrowser(Panels.MapArray[a]);
        }
    }
    double TwipsPerPixelX() override { return winui::TwipsPerPixelX(); }
    double TwipsPerPixelY() override { return winui::TwipsPerPixelY(); }
    int Metric(int sm) override { return winui::GetSystemMetrics(sm); }
    bool LineShown() const { return line_ && line_->IsShown(); }

private:
    frmVelmora& f_;
    wxWindow* line_ = nullptr;
    // Means something only while the line is shown; InvertRect compares against it to tell a
    // second draw from a move.
    ScreenRect shown_;
};

// Lets the splitter move the bar without knowing about wx. Positions come in twips, and each
// setter changes one coordinate and keeps the other.
class frmVelmora::BarObject : public ISplitObject {
public:
    explicit BarObject(wxWindow* bar) : bar_(bar) {}
    void SetLeft(double twips) override { bar_->Move(PxX(twips), bar_->GetPosition().y); }
    void SetTop(double twips) override { bar_->Move(bar_->GetPosition().x, PxY(twips)); }
    void SetBorderStyle(int) override {}
    void SetMousePointer(int pointer) override {
        // Pointer 7 gives the up-and-down arrows; other values give the sideways ones.
        bar_->SetCursor(wxCursor(pointer == 7 ? wxCURSOR_SIZENS : wxCURSOR_SIZEWE));
    }

private:
    wxWindow* bar_;
};

// Creates the panes and their strips, parents before children. The sizes given here are just
// starting values, which Form_Resize and ShowLeftBox replace.
void frmVelmora::BuildPanes() {
    // Comes first because Splitter() dereferences it, and the mouse handlers bound below can lead
    // there.
    splitScreen_ = std::make_shared<SplitScreen>(*this);

    pbLeftBox = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(100, 100), wxBORDER_NONE);
    CoolBarLeftBox = new comctl::CoolBar(pbLeftBox);
    frLeftBoxToolBar = new wxPanel(CoolBarLeftBox);
    ckShowThumbs = new wxCheckBox(frLeftBoxToolBar, wxID_ANY, "Images");
    cbCloseAllPanels.Create(frLeftBoxToolBar, "Close All", wxRect(0, 0, 60, 20));
    // The band's name is the key by which pbLeftBox_Resize finds it again, so both places must
    // agree.
    auto& lb = CoolBarLeftBox->Model().Add("LeftBox");
    lb.Style = 1;
    lb.Child = frLeftBoxToolBar;
    MSFlexGrid1 = new comctl::PanelList(pbLeftBox);

    pbVSBar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(4, 100), wxBORDER_NONE);
    barObject_ = std::make_shared<BarObject>(pbVSBar);
    pbVSBar->SetCursor(wxCursor(wxCURSOR_SIZEWE));
    pbVSBar->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        // The button numbers are 1 for left and 2 for right. Both start a drag, and the position
        // is given in twips from the bar's own corner.
        pbVSBar_MouseDown(1, 0, TwX(e.GetX()), TwY(e.GetY()));
    });
    pbVSBar->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
        pbVSBar_MouseDown(2, 0, TwX(e.GetX()), TwY(e.GetY()));
    });

    pbRightBox = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(100, 100), wxBORDER_NONE);
    CoolBarRightBox = new comctl::CoolBar(pbRightBox);
    frRightBoxToolBar = new wxPanel(CoolBarRightBox);
    lbRtBox1 = new wxStaticText(frRightBoxToolBar, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE);
    lbRtBox2 = new wxStaticText(frRightBoxToolBar, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                wxST_NO_AUTORESIZE);
    lbRtBox1->Hide();
    cbRightBoxClose.Create(frRightBoxToolBar, "X", wxRect(0, 0, 20, 18));
    cbRightBoxClose.OnClick = [this] { cbRightBoxClose_Click(); };
    auto& rb = CoolBarRightBox->Model().Add("RightBox");
    rb.Style = 1;
    rb.Child = frRightBoxToolBar;
    // Band heights are held in twips, so the 22 pixels are converted.
    rb.MinHeight = TwY(22);

    // Moves and the release of a drag reach the form's own handlers.
    Bind(wxEVT_MOTION, &frmVelmora::OnFormMouse, this);
    Bind(wxEVT_LEFT_UP, &frmVelmora::OnFormMouse, this);
    Bind(wxEVT_RIGHT_UP, &frmVelmora::OnFormMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &frmVelmora::OnCaptureLost, this);

    // The timer is switched on by the resize handlers of the two panes, not here.
    TimerAdjustGridWidth.SetInterval(50);
    TimerAdjustGridWidth.OnTimer = [this] { TimerAdjustGridWidth_Timer(); };
}

void frmVelmora::OnFormMouse(wxMouseEvent& e) {
    const double x = TwX(e.GetX()), y = TwY(e.GetY());
    // The button is named for a release; during a move it is 0, even while one is held down.
    const int button = e.LeftUp() ? 1 : e.RightUp() ? 2 : 0;
    // Moving is a move with no button held and Dragging one with a button held; the splitter needs
    // both. The other event bound to this handler is a release.
    if (e.Moving() || e.Dragging()) Form_MouseMove(button, 0, x, y);
    else Form_MouseUp(button, 0, x, y);
    e.Skip();
}

// wx asserts when a window that captured the mouse loses it without handling this event.
void frmVelmora::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The drag ends where it is: the line goes, nothing moves or is saved.
    if (PanelSplitter) PanelSplitter->CancelDrag();
}

// Makes a splitter on demand, so that a resize or a mouse move works while the column is hidden.
// Such a splitter has no bar to move; ShowLeftBox replaces it with one that is set up fully.
cSplitRVX& frmVelmora::Splitter() {
    if (!PanelSplitter) PanelSplitter = std::make_unique<cSplitRVX>(*splitScreen_);
    return *PanelSplitter;
}

// The layout wants the outer height, so menu, caption and both frame edges are added to the client
// height. With a client height of 600 pixels, 20 each for menu and caption, a frame of 4 and 15
// twips to the pixel, that is 648 pixels or 9720 twips.
double frmVelmora::FormHeightTwips() {
    const auto& m = winui::SystemMetrics();
    return (GetClientSize().y + m.menu + m.caption + 2 * m.frameY) * double(winui::TwipsPerPixelY());
}

double frmVelmora::RightPaneWidth() { return pbRightBox ? TwX(pbRightBox->GetSize().x) : 0; }

// ---- Form_Resize and its deferred run ----

void frmVelmora::CoolBar1_HeightChanged() {
    try {
        // The resize is left to the timer because Form_Resize sizes the cool bar itself and should
        // not run inside the bar's own height change.
        TimerResize.SetEnabled(true);
    } catch (...) {
        Report("CoolBar1_HeightChanged Module Error #: ");
    }
}

void frmVelmora::TimerResize_Timer() {
    try {
        // Switched off first, so one request gives one run. A height change during Form_Resize can
        // then switch the timer on again without being lost.
        TimerResize.SetEnabled(false);
        Form_Resize();
    } catch (...) {
        Report("TimerResize_Timer Module Error #: ");
    }
}

void frmVelmora::Form_Resize() {
    try {
        // A minimised form has no useful client size to lay out in.
        if (IsIconized()) return;
        // In twips: 20 pixels at 15 twips to the pixel. It is set before the borders and the main
        // layout, which both read it.
        statusBarHeight_ = 300;
        StatusBar1->SetSize(0, GetClientSize().y - PxY(statusBarHeight_), GetClientSize().x, PxY(statusBarHeight_));
        const LayoutMetrics m = CurrentLayoutMetrics();
        const SplitterBorders b =
            SplitterBordersFor(TwY(CoolBar1->GetSize().y), statusBarHeight_, FormWidthTwips(), m);
        cSplitRVX& split = Splitter();
        // The splitter numbers its borders 2 for top, 3 for right and 4 for bottom. Border 1, the
        // left one, is a constant set in ShowLeftBox and does not follow the form's size.
        split.SetBorder(2, b.top);
        split.SetBorder(4, b.bottom);
        split.SetBorder(3, b.right);
        LayoutMainWindow();
        CoolBar1->SetSize(0, 0, GetClientSize().x, std::max(1, CoolBar1->BarHeight()));
        LayoutStatusPanels();
        ShowAnimationBox();
        // Handles waiting events, and one of them may close the form. That is why closing_ is
        // tested before anything else is touched.
        winui::DoEvents();
        if (closing_) return;
        if (!Flags.SlideShowRunning) SetupCoolbar();
    } catch (...) {
        Report("Error in Form_Resize: ");
    }
}

void frmVelmora::MovePane(wxWindow* pane, const TwipsRect& r, void (frmVelmora::*resized)()) {
    // Sizes are compared in pixels, so a pane that just moves, or changes by less than a pixel,
    // does not run its layout.
    const wxSize before = pane->GetSize();
    pane->SetSize(PxX(r.left), PxY(r.top), PxX(r.width), PxY(r.height));
    // wx reports a child's size later: the pane's own layout runs now.
    if (pane->GetSize() != before) (this->*resized)();
}

// Gathers the present state in twips, has the rectangles worked out from it and then moves the
// windows. The arithmetic stays apart from wx; what the user dragged enters as the bar's left
// edge.
void frmVelmora::LayoutMainWindow() {
    MainLayoutInput in;
    in.formWidth = FormWidthTwips();
    in.formHeight = FormHeightTwips();
    in.coolBarLeft = TwX(CoolBar1->GetPosition().x);
    in.coolBarHeight = TwY(CoolBar1->GetSize().y);
    in.statusBarHeight = statusBarHeight_;
    in.minimised = IsIconized();
    in.formLoading = Panels.FormLoading;
    in.columnVisible = pbLeftBox->IsShown();
    in.vsBarLeft = TwX(pbVSBar->GetPosition().x);
    in.vsBarWidth = TwX(pbVSBar->GetSize().x);
    in.leftBoxLeft = TwX(pbLeftBox->GetPosition().x);
    const MainLayout l = LayoutMainWindowRects(in, CurrentLayoutMetrics());
    // Nothing is moved when no layout came out.
    if (!l.placed) return;
    if (l.column) {
        // The bar keeps its left edge and width, which were input to the layout; just top and
        // height are taken from the result.
        pbVSBar->SetSize(pbVSBar->GetPosition().x, PxY(l.vsBar.top), pbVSBar->GetSize().x, PxY(l.vsBar.height));
        MovePane(pbLeftBox, l.leftBox, &frmVelmora::pbLeftBox_Resize);
    }
    MovePane(pbRightBox, l.rightBox, &frmVelmora::pbRightBox_Resize);
}

// Lays out the strip above the panel list: the text and the check box are measured, the rectangles
// are worked out, then the bar, its frame and the two controls are placed.
void frmVelmora::pbLeftBox_Resize() {
    try {
        const LayoutMetrics m = CurrentLayoutMetrics();
        LeftBoxInput in;
        in.boxWidth = TwX(pbLeftBox->GetSize().x);
        in.boxHeight = TwY(pbLeftBox->GetSize().y);
        // Has to be the same text as on the button made in BuildPanes, since the button's width
        // comes from it.
        const wxSize text = GetTextExtent("Close All");
        in.captionWidth = TwX(text.x);
        in.captionHeight = TwY(text.y);
        in.checkWidth = TwX(ckShowThumbs->GetBestSize().x);
        in.rightBandMinHeight = CoolBarRightBox->Model().Band("RightBox").MinHeight;
        in.rightFrameHeight = TwY(frRightBoxToolBar->GetSize().y);
        const LeftBoxLayout l = LayoutLeftBox(in, m);
        // Set before RefreshBands, which lays the bands out from the model.
        CoolBarLeftBox->Model().Band("LeftBox").MinHeight = l.bandMinHeight;
        CoolBarLeftBox->SetSize(PxX(l.coolBar.left), PxY(l.coolBar.top), PxX(l.coolBar.width),
                                PxY(l.coolBar.height));
        CoolBarLeftBox->RefreshBands();
        frLeftBoxToolBar->SetSize(frLeftBoxToolBar->GetSize().x, PxY(l.frameHeight));
        // Never below the toolkit's own height for a check box (it measures
        // its box in that and warns): a taller box keeps its middle.
        const int checkHeight = std::max(PxY(l.check.height), ckShowThumbs->GetBestSize().y);
        // Half of the extra height goes above. With a top of 4, a planned height of 13 and a
        // needed 21, the box starts at 4 - 8 / 2 = 0, and its middle stays at 10.5.
        ckShowThumbs->SetSize(PxX(l.check.left), PxY(l.check.top) - (checkHeight - PxY(l.check.height)) / 2,
                              PxX(l.check.width), checkHeight);
        cbCloseAllPanels.Place(wxRect(PxX(l.button.left), PxY(l.button.top), PxX(l.button.width),
                                      PxY(l.button.height)));
        // Both panes usually change together and share this flag, so the second finds it set and
        // one timer run serves both. Nothing is scheduled while the form loads or a thumbnail
        // redraw is pending.
        if (!Panels.FormLoading && !GridAdjustPending && !Flags.ThumbRedrawPending) {
            GridAdjustPending = true;
            TimerAdjustGridWidth.SetEnabled(true);
        }
    } catch (...) {
        Report("pbLeftBox_Resize Module Error #: ");
    }
}

void frmVelmora::pbRightBox_Resize() {
    try {
        // The strip goes first, because the browsers' rectangle is worked out from the height of
        // its cool bar.
        LayoutRightBoxStrip();
        ResizeAllWebBrowsers();
        if (!Panels.FormLoading && !GridAdjustPending && !Flags.ThumbRedrawPending) {
            GridAdjustPending = true;
            TimerAdjustGridWidth.SetEnabled(true);
        }
    } catch (...) {
        Report("pbRightBox_Resize Module Error #: ");
    }
}

// Works in two passes. The first gives the cool bar its size and band height; the bar then decides
// how wide the frame inside it really is. The second pass uses that width to place the close
// button and the captions.
void frmVelmora::LayoutRightBoxStrip() {
    const LayoutMetrics m = CurrentLayoutMetrics();
    RightBoxInput in;
    in.boxWidth = TwX(pbRightBox->GetSize().x);
    // Until the button exists, the size it is created with stands in for it.
    const wxSize close = cbRightBoxClose.Made() ? cbRightBoxClose.GetSize() : wxSize(20, 18);
    in.closeWidth = TwX(close.x);
    in.closeHeight = TwY(close.y);
    in.caption1Visible = lbRtBox1->IsShown();
    const std::string caption = lbRtBox1->GetLabel().utf8_string();
    if (!caption.empty()) {
        // Measured in a device context of the strip, released at once.
        wxClientDC dc(frRightBoxToolBar);
        // The caption can have a font other than the strip's, and its width must be measured in
        // its own.
        dc.SetFont(lbRtBox1->GetFont());
        // This one value is in pixels; the other measures in the structure are twips.
        in.caption1Pixels = dc.GetTextExtent(lbRtBox1->GetLabel()).x;
    }
    auto rectOf = [](wxWindow* w) {
        return TwipsRect{TwX(w->GetPosition().x), TwY(w->GetPosition().y), TwX(w->GetSize().x),
                         TwY(w->GetSize().y)};
    };
    // The captions' present places are part of the input, so they are read before anything is
    // moved.
    in.caption1 = rectOf(lbRtBox1);
    in.caption2 = rectOf(lbRtBox2);
    const RightBoxLayout first = LayoutRightBox(in, m);
    auto& band = CoolBarRightBox->Model().Band("RightBox");
    band.MinHeight = first.bandMinHeight;
    CoolBarRightBox->SetSize(PxX(first.coolBar.left), PxY(first.coolBar.top), PxX(first.coolBar.width),
                             PxY(first.coolBar.height));
    CoolBarRightBox->RefreshBands();
    const wxRect child = CoolBarRightBox->ChildRect("RightBox");
    // Place and width come from the bar, the height from the layout.
    frRightBoxToolBar->SetSize(child.x, child.y, child.width, PxY(first.frameHeight));
    in.frameWidth = TwX(frRightBoxToolBar->GetSize().x);
    const RightBoxLayout l = LayoutRightBox(in, m);
    // The frame is narrower than the bar, and the button moves left by the difference. With a bar
    // of 6000 twips and a frame of 5850, a left edge of 5600 becomes 5450.
    cbRightBoxClose.Move(PxX(l.close.left - (first.coolBar.width - in.frameWidth)), PxY(l.close.top));
    lbRtBox1->SetSize(PxX(l.caption1.left), PxY(l.caption1.top), PxX(l.caption1.width), PxY(l.caption1.height));
    lbRtBox2->SetSize(PxX(l.caption2.left), PxY(l.caption2.top), PxX(l.caption2.width), PxY(l.caption2.height));
}

// Turns a panel number into its control's window through MapArray. The result is null for a number
// outside the map or while no lookup function is set, so callers have to test it.
wxWindow* frmVelmora::BrowserWindow(int panel) {
    if (panel < 0 || static_cast<size_t>(panel) >= Panels.MapArray.size() || !BrowserControlWindow) return nullptr;
    return BrowserControlWindow(Panels.MapArray[static_cast<size_t>(panel)]);
}

// The rectangle is relative to the right pane, not to the form, and uses the present height of the
// pane's cool bar.
wxRect frmVelmora::BrowserPaneRect() {
    const TwipsRect r = BrowserRect(TwX(pbRightBox->GetSize().x), TwY(pbRightBox->GetSize().y),
                                    TwY(CoolBarRightBox->GetSize().y), CurrentLayoutMetrics());
    return wxRect(PxX(r.left), PxY(r.top), PxX(r.width), PxY(r.height));
}

namespace {
// Moves one panel's browser control; false when the panel has no map entry.
bool PlaceBrowser(frmVelmora& f, std::int16_t panel) {
    if (panel < 0 || static_cast<size_t>(panel) >= Panels.MapArray.size()) return false;
    wxWindow* w = f.BrowserWindow(panel);
    // A mapped panel whose window does not exist counts as done, not as a missing entry.
    if (!w) return true;
    wxRect r = f.BrowserPaneRect();
    // A control made on the form sits at the pane's place in it.
    if (w->GetParent() != f.pbRightBox) r.Offset(f.pbRightBox->GetPosition());
    w->SetSize(r);
    return true;
}
}  // namespace

void frmVelmora::ResizeWebBrowser(std::int16_t& panel) {
    try {
        // The parameter is a reference, so the caller gets the resolved panel number back.
        panel = ResolveBrowserPanel(panel, Panels.ActivePanel, PanelUBound());
        if (!PlaceBrowser(*this, panel)) return;  // no map entry yet: nothing to move
    } catch (...) {
        const Trapped e = Current();
        // Error 9, Visual Basic's subscript out of range, is dropped quietly; other errors are
        // shown to the user.
        if (e.number == 9) return;
        popUpMsgBox("Error in ResizeWebBrowser Procedure, # " + std::to_string(e.number) + "\r\n" + e.description,
                    true, false);
    }
}

void frmVelmora::ResizeAllWebBrowsers() {
    try {
        // The bound is read once, before the loop. A negative one gives no pass at all.
        const std::int16_t ub = PanelUBound();
        // A panel being made has no map entry yet: it is skipped, the rest move.
        for (std::int16_t p = 0; p <= ub; ++p) PlaceBrowser(*this, p);
    } catch (...) {
        const Trapped e = Current();
        if (e.number == 9) return;
        popUpMsgBox("Error in ResizeAllWebBrowsers Procedure, # " + std::to_string(e.number) + "\r\n" +
                        e.description,
                    true, false);
    }
}

// ---- the panel column ----

std::int16_t frmVelmora::GetDefaultLeftPanelWidth() {
    // Form_MouseUp stores this value after a drag. When nothing is stored the text is "0", and
    // DefaultColumnWidth picks the width from that and the right pane's present width.
    const std::string text = GetRegStr(kDefaultsKey, "DefaultLeftPanelWidth", HKEY_CURRENT_USER, true, "0");
    return DefaultColumnWidth(StoredColumnWidth(text), RightPaneWidth(), CurrentLayoutMetrics());
}

// Brings the column back at its default width, puts the bar at its right edge and gives the
// splitter its limits. The order matters, as each step reads positions set by the one before.
void frmVelmora::ShowLeftBox(bool& relayout) {
    const LayoutMetrics m = CurrentLayoutMetrics();
    pbVSBar->Show();
    DefaultLeftPanelWidth = GetDefaultLeftPanelWidth();
    // The stored width may come from a larger window, so it is limited to the present form.
    DefaultLeftPanelWidth = LimitColumnWidth(DefaultLeftPanelWidth, FormWidthTwips(), m);
    pbLeftBox->SetSize(pbLeftBox->GetPosition().x, pbLeftBox->GetPosition().y, PxX(DefaultLeftPanelWidth),
                       pbLeftBox->GetSize().y);
    // The bar starts where the column ends: a column at 0 that is 200 pixels wide puts it at 200.
    pbVSBar->SetSize(pbLeftBox->GetPosition().x + pbLeftBox->GetSize().x,
                     PxY(TwY(CoolBar1->GetSize().y) + m.FrameDown()), m.frameX, pbVSBar->GetSize().y);
    winui::DoEvents();
    pbLeftBox->Show();
    // A new splitter replaces the present one, including a bare one made by Splitter(), so no
    // state of an earlier drag is carried over.
    PanelSplitter = std::make_unique<cSplitRVX>(*splitScreen_);
    PanelSplitter->SetOrientation(1);
    // The splitter gets a plain pointer; barObject_ keeps the object alive.
    PanelSplitter->SetSplitObject(barObject_.get());
    const SplitterBorders b = SplitterBordersFor(TwY(CoolBar1->GetSize().y), statusBarHeight_, FormWidthTwips(), m);
    PanelSplitter->SetBorder(2, b.top);
    PanelSplitter->SetBorder(4, b.bottom);
    PanelSplitter->SetBorder(1, 48);
    PanelSplitter->SetBorder(3, b.right);
    // Callers that lay the window out themselves pass false and save a second run.
    if (relayout) LayoutMainWindow();
    pbVSBar->Refresh();
}

void frmVelmora::HideLeftBox(bool& relayout) {
    // Hidden before the layout, which reads the column's visibility to decide whether to give it
    // room.
    pbLeftBox->Hide();
    PanelSplitter.reset();
    pbVSBar->Hide();
    if (relayout) LayoutMainWindow();
}

void frmVelmora::HidePanelColumn() {
    Toolbar4->SetCaption("Panels", "Show Panels");
    Toolbar4->SetValue("Panels", 1);
    pbLeftBox->Hide();
    bool relayout = false;
    // No layout is asked for here, since Form_Resize follows and does it. The variable exists
    // because the parameter is a reference.
    HideLeftBox(relayout);
    Form_Resize();
}

void frmVelmora::ShowPanelColumn(bool relayout) {
    // The caption names what the next click will do, not the present state.
    Toolbar4->SetCaption("Panels", "Hide Panels");
    Toolbar4->SetValue("Panels", 0);
    pbLeftBox->Show();
    ShowLeftBox(relayout);
    if (!relayout) return;
    // Each panel's thumbnail is redrawn at its next thumbnail tick.
    for (std::int16_t p = 0; p <= PanelUBound(); ++p) Panel(p).DrawWebThumb();
}

void frmVelmora::pbVSBar_MouseDown(int, int, double x, double y) {
    try {
        // The splitter counts in whole twips. A half goes to the even neighbour, as Visual Basic
        // rounds: 2.5 becomes 2 and 3.5 becomes 4.
        Splitter().SplitterMouseDown(reinterpret_cast<std::uintptr_t>(this),
                                     static_cast<std::int32_t>(winui::RoundHalfEven(x)),
                                     static_cast<std::int32_t>(winui::RoundHalfEven(y)));
    } catch (...) {
        Report("pbVSBar_MouseDown Module Error #: ");
    }
}

void frmVelmora::Form_MouseMove(int, int, double x, double y) {
    try {
        // Called for moves with and without a drag; it is left to the splitter to tell them apart.
        Splitter().SplitterFormMouseMove(static_cast<std::int32_t>(winui::RoundHalfEven(x)),
                                         static_cast<std::int32_t>(winui::RoundHalfEven(y)));
    } catch (...) {
        Report("Form_MouseMove Module Error #: ");
    }
}

void frmVelmora::Form_MouseUp(int, int, double x, double y) {
    try {
        // The splitter's answer decides: on false the method ends here, and nothing is laid out or
        // stored.
        if (!Splitter().SplitterFormMouseUp(static_cast<std::int32_t>(winui::RoundHalfEven(x)),
                                            static_cast<std::int32_t>(winui::RoundHalfEven(y))))
            return;
        // The layout comes first because it gives the column its new size. The grid, the
        // thumbnails and the stored width below all depend on that.
        LayoutMainWindow();
        AdjustGridWidth(0);
        RefreshGridRows();
        RedrawAllThumbs();
        pbVSBar->Refresh();
        // Taken from the window after the layout, so the width the column really got is stored, in
        // twips. GetDefaultLeftPanelWidth reads it back the next time the column is shown.
        DefaultLeftPanelWidth = static_cast<std::int16_t>(winui::RoundHalfEven(TwX(pbLeftBox->GetSize().x)));
        SetRegStr(kDefaultsKey, "DefaultLeftPanelWidth", std::to_string(DefaultLeftPanelWidth), HKEY_CURRENT_USER,
                  false);
    } catch (...) {
        Report("Form_MouseUp Module Error #: ");
    }
}

void frmVelmora::cbRightBoxClose_Click() {
    try {
        DeleteBrowser(Panels.ActivePanel, true, true, true, true);
    } catch (...) {
        Report("cbRightBoxClose Module Error #: ");
    }
}

}  // namespace tabrelle
