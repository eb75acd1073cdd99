// The panel list: its layout, row heights, labels, thumbnails' refresh, the
// mouse on it, the deferred layout tick and the thumbnails switch.
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/form_support.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/winui/keystate.h"
#include "platform/winui/metrics.h"
#include "platform/winui/pump.h"
#include "platform/winui/twips.h"

namespace tabrelle {

using namespace formsupport;

namespace {
// Packs red into the lowest byte, then green, then blue, and drops alpha: red 1, green 2, blue 3
// gives 0x030201.
std::uint32_t ToRGB(const wxColour& c) {
    return static_cast<std::uint32_t>(c.Red()) | (static_cast<std::uint32_t>(c.Green()) << 8) |
           (static_cast<std::uint32_t>(c.Blue()) << 16);
}

// Schedules a redraw of a panel's thumbnail.
void DrawWebThumb(std::int16_t panel) { Panel(panel).DrawWebThumb(); }
}  // namespace

// Meant to run once, since each call adds another row. The handlers capture the form by raw
// pointer, so they must not fire after the form is destroyed.
void frmVelmora::BuildPanelList() {
    MSFlexGrid1->unitsPerPixelX = winui::TwipsPerPixelX();
    MSFlexGrid1->unitsPerPixelY = winui::TwipsPerPixelY();
    auto& m = MSFlexGrid1->Model();
    m.BackColorBkg = ToRGB(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE));
    m.ToolTipText = grid::kDefaultToolTip;
    // Row 0 is panel 0's, there from the start.
    m.AddRow();
    MSFlexGrid1->MouseMove = [this](int b, int s, double x, double y) { MSFlexGrid1_MouseMove(b, s, x, y); };
    MSFlexGrid1->MouseUp = [this](int b, int s, double x, double y) { MSFlexGrid1_MouseUp(b, s, x, y); };
    ckShowThumbs->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ckShowThumbs_Click(); });
    MeasureTextMetrics();
}

grid::Metrics frmVelmora::GridMetrics() {
    grid::Metrics m;
    m.tppx = winui::TwipsPerPixelX();
    m.tppy = winui::TwipsPerPixelY();
    m.cxBorder = winui::GetSystemMetrics(winui::SM_CXBORDER);
    m.cyBorder = winui::GetSystemMetrics(winui::SM_CYBORDER);
    m.cxVScroll = winui::GetSystemMetrics(winui::SM_CXVSCROLL);
    // The arrow of a horizontal bar is as wide as a vertical bar here.
    m.cxHScroll = winui::GetSystemMetrics(winui::SM_CXVSCROLL);
    return m;
}

// A snapshot by value that does not follow later changes. Code that pumps messages can change
// these flags, so callers build a fresh one for each grid call.
grid::Flags frmVelmora::GridFlags() {
    grid::Flags f;
    f.showThumbs = Settings.ShowThumbs;
    f.resizeDuringPreview = Settings.ResizeDuringPreviewGeneration;
    f.addingWebBrowser = Flags.AddingWebBrowser;
    f.slideShowRunning = Flags.SlideShowRunning;
    f.thumbRedrawPending = Flags.ThumbRedrawPending;
    f.formLoading = Panels.FormLoading;
    f.appClosing = Flags.AppClosing;
    f.panelUBound = PanelUBound();
    return f;
}

// Measures with the form's own current font, so it has to run again after a font change. The pixel
// height is stored first because the row height in twips is derived from it.
void frmVelmora::MeasureTextMetrics() {
    GridState.textHeightPixels = GetTextExtent("TestString").y;
    GridState.textRowHeightTwips = grid::TextRowHeight(GridState.textHeightPixels, winui::TwipsPerPixelY());
}

// Returns pixels. A null window falls back to the form for both the device context and the font;
// the font is set explicitly so the measurement matches that window's text.
int frmVelmora::GetTextWidth(wxWindow* window, const std::string& text) {
    wxClientDC dc(window ? window : this);
    dc.SetFont((window ? window : this)->GetFont());
    return dc.GetTextExtent(wxString::FromUTF8(text)).x;
}

// The width comes in twips while the callback measures in pixels with pbLeftBox's font, so the
// scale is passed along: at 15 twips per pixel, 1500 twips hold 100 pixels of text.
std::string frmVelmora::FitTextToWidth(std::int32_t widthTwips, const std::string& text) {
    return grid::FitTextToWidth(
        widthTwips, text, [this](const std::string& s) { return GetTextWidth(pbLeftBox, s); },
        winui::TwipsPerPixelX());
}

namespace {
// Width and height of WebBrowser1(0), the shape the thumbnails take.
wxSize FirstBrowserSize(frmVelmora& f) {
    // With no browser window the size is 0 by 0, and callers hand that on unchecked to the grid
    // functions.
    if (wxWindow* w = f.PanelHostImpl().BrowserWindow(0)) return w->GetSize();
    return wxSize(0, 0);
}
}  // namespace

void frmVelmora::SetGridRowHeights() {
    const wxSize b = FirstBrowserSize(*this);
    grid::SetGridRowHeights(MSFlexGrid1->Model(), GridMetrics(), GridFlags(), GridState, b.x, b.y);
    MSFlexGrid1->Sync();
}

// Lays out in twips and converts back to pixels only for SetSize. A nonzero callerRefreshes tells
// the grid code that the caller refreshes rows and thumbnails itself, as ckShowThumbs_Click does.
void frmVelmora::AdjustGridWidth(int callerRefreshes) {
    try {
        // Before panel 0 exists its row would pass for a filler row.
        if (Panels.SinkArray.empty()) return;
        const grid::Metrics m = GridMetrics();
        const wxSize inner = pbLeftBox->GetClientSize();
        const grid::Place place = grid::GridPlace(TwX(inner.x), TwY(inner.y), TwY(CoolBarLeftBox->GetSize().y), m);
        const wxSize b = FirstBrowserSize(*this);
        // These callbacks let the grid code call back into the form. RedrawAllThumbs pumps
        // messages, so other handlers may run before the layout call returns.
        grid::Calls calls{[this] { RefreshGridRows(); }, [this] { RedrawAllThumbs(); }};
        // On false the control keeps its size and Sync is skipped.
        if (!grid::AdjustGridWidth(MSFlexGrid1->Model(), place, m, GridFlags(), GridState, callerRefreshes != 0,
                                   b.x, b.y, calls))
            return;
        MSFlexGrid1->SetSize(PxX(place.left), PxY(place.top), PxX(place.width), PxY(place.height));
        MSFlexGrid1->Sync();
    } catch (...) {
        // An exception can leave the layout code with this mark still set; clearing it keeps later
        // calls from finding a layout apparently in progress.
        GridState.adjusting = false;
        Report("Error in AdjustGridWidth: ");
    }
}

// Does nothing while a thumbnail redraw is pending or a slide show runs. Row heights are set
// before the panels' images are fixed up, and the repaint is requested last, once both are done.
void frmVelmora::RefreshGridRows() {
    if (Flags.ThumbRedrawPending || Flags.SlideShowRunning) return;
    SetGridRowHeights();
    for (std::int16_t p = 0; p <= PanelUBound(); ++p) Panel(p).FixUPImageObj(true);
    MSFlexGrid1->Refresh();
}

void frmVelmora::RedrawAllThumbs() {
    if (Flags.ThumbRedrawPending || Flags.SlideShowRunning) return;
    // The upper bound is read again after every pump: a panel deleted
    // meanwhile is skipped.
    for (std::int16_t p = 0; p <= PanelUBound(); ++p) {
        // Tested on each pass because closing can begin during the pump below; the remaining
        // passes then draw nothing.
        if (!Flags.AppClosing) DrawWebThumb(p);
        winui::DoEvents();
    }
}

// Unlike RefreshGridRows, this passes false to FixUPImageObj and runs even during a slide show or
// a pending redraw. It pumps after each panel, so the panel count may differ when it returns.
void frmVelmora::PrepareThumbImages() {
    for (std::int16_t p = 0; p <= PanelUBound(); ++p) {
        if (!Flags.AppClosing) Panel(p).FixUPImageObj(false);
        winui::DoEvents();
    }
}

void frmVelmora::ShowActivePanelRow() {
    auto& m = MSFlexGrid1->Model();
    // Row 0 must exist, because its height is read below and serves as the height for the whole
    // calculation.
    if (m.Rows() == 0) return;
    m.SetTopRow(grid::RowToShow(Panels.ActivePanel, m.TopRow(), m.RowHeight(0), m.Height));
    MSFlexGrid1->Sync();
}

void frmVelmora::MSFlexGrid1_MouseMove(int, int, double, double y) {
    auto& m = MSFlexGrid1->Model();
    try {
        const int row = grid::RowUnderPointer(y, m.Rows() ? m.RowHeight(0) : 0, m.TopRow());
        // The row is checked before Panel(row) is touched, so a pointer over a row without a panel
        // gets the default tip.
        m.ToolTipText = grid::RowHasPanel(row, PanelUBound()) ? Panel(row).DocTitle : grid::kDefaultToolTip;
    } catch (...) {
        // A failure costs only the title and is not reported, unlike in the other handlers.
        m.ToolTipText = grid::kDefaultToolTip;
    }
}

// Works in three steps: gather the state into ClickInput, let grid::DecideClick choose an action
// without touching the form, then carry that action out here.
void frmVelmora::MSFlexGrid1_MouseUp(int button, int, double x, double y) {
    try {
        auto& m = MSFlexGrid1->Model();
        grid::ClickInput in;
        in.button = button;
        in.x = x;
        in.y = y;
        in.topRow = m.TopRow();
        in.rows = m.Rows();
        in.currentRow = m.CurrentRow();
        in.rowHeight0 = m.Rows() ? m.RowHeight(0) : 0;
        in.columnWidth = m.ColumnWidth;
        in.panelUBound = PanelUBound();
        in.activePanel = Panels.ActivePanel;
        in.showThumbs = Settings.ShowThumbs;
        // Must be read before the new clicked panel is stored below, or the previous click would
        // be lost.
        in.previousClicked = MainState.GridClickedPanel;
        in.browserCount = PanelHostImpl().BrowserCount();
        const int row = grid::RowUnderPointer(y, in.rowHeight0, in.topRow);
        // The ready state is queried only for button 2, and only if the row has a panel and is
        // also present in the grid. A missing browser counts as 0. If the query throws, the click
        // ends in the catch with GridClickedPanel unchanged.
        if (button == 2 && grid::RowHasPanel(row, in.panelUBound) && row < in.rows) {
            ComPtr<IDispatch> b = PanelBrowser(row);
            in.clickedReadyState = b ? latebound::Call(b.get(), browserhost::id::ReadyState).asI4() : 0;
        }
        const grid::ClickResult r = grid::DecideClick(in, GridMetrics());
        // Stored before the action runs: the Select branch reads it back, and the next click takes
        // it as previousClicked.
        MainState.GridClickedPanel = r.gridClickedPanel;
        using A = grid::ClickResult::Action;
        switch (r.action) {
            case A::None: break;
            case A::FocusActive: FocusActiveElement(Panels.ActivePanel); break;
            case A::Delete:
                // The click ends with the deletion: the rows have moved.
                DeleteBrowser(static_cast<std::int16_t>(r.panel), true, true, true, true);
                break;
            case A::Select: {
                SelectPanel(static_cast<std::int16_t>(r.panel));
                // Read again after SelectPanel, so a change made during the selection counts, and
                // checked against the current bound before use.
                const std::int16_t clicked = static_cast<std::int16_t>(MainState.GridClickedPanel);
                if (clicked >= 0 && clicked <= PanelUBound()) Panel(clicked).ThumbOutline(255, true, -1);
                break;
            }
            case A::Menu: {
                mnuLPRC_Refresh->Enable(r.refreshEnabled);
                mnuLPRC_SaveImage->Enable(r.saveImageEnabled);
                mnuLPRC_Delete->Enable(r.deleteEnabled);
                mnuLPRC_StartAutoLoading->Enable(r.startAutoLoadEnabled);
                const int clicked = r.gridClickedPanel;
                // Holds the panel's Id rather than its index, with 0 for no panel. It is set
                // before the menu opens because menu commands can run before the popup call
                // returns.
                LeftPaneMenuPanelId = clicked >= 0 && clicked <= PanelUBound() ? Panel(clicked).Id() : 0;
                // When this callback is set it replaces the standard wxWidgets popup.
                if (PopupLeftPaneMenu) PopupLeftPaneMenu(mnuLPRC);
                else PopupMenu(mnuLPRC);
                break;
            }
        }
    } catch (...) {
        Report("MSFlexGrid1_MouseUp Module Error #: ");
    }
}

void frmVelmora::TimerAdjustGridWidth_Timer() {
    try {
        // The high bit, 0x8000, is set while the button is down. A key setting of 0 falls back to
        // 1, the left button.
        const bool down = (winui::GetAsyncKeyState(Settings.PrimaryMouseButtonKey ? Settings.PrimaryMouseButtonKey
                                                                                   : 1) &
                           0x8000) != 0;
        // Wait leaves the timer enabled, so the next tick decides again. DisableOnly stops the
        // timer but leaves GridAdjustPending as it was.
        switch (grid::DecideAdjustTick(Flags.AppClosing, GridAdjustPending, down, Panels.FormLoading)) {
            case grid::AdjustTick::DisableOnly: TimerAdjustGridWidth.SetEnabled(false); break;
            case grid::AdjustTick::Wait: break;
            case grid::AdjustTick::DisableAndClear:
                TimerAdjustGridWidth.SetEnabled(false);
                GridAdjustPending = false;
                break;
            case grid::AdjustTick::Run: {
                // Timer and pending mark are cleared before the work because RedrawAllThumbs pumps
                // messages: a tick cannot re-enter from this run, and a request made meanwhile is
                // not wiped afterwards.
                TimerAdjustGridWidth.SetEnabled(false);
                GridAdjustPending = false;
                // Evaluated once so that the row refresh and the thumbnail redraw are both done or
                // both skipped, even if the flags change during the layout.
                const bool light = Settings.ResizeDuringPreviewGeneration || Flags.AddingWebBrowser;
                if (!light) RefreshGridRows();
                AdjustGridWidth(0);
                if (!light) RedrawAllThumbs();
                break;
            }
        }
    } catch (...) {
        Report("TimerAdjustGridWidth_Timer Module Error #: ");
    }
}

// The setting is stored first because the two layout calls read it through GridFlags.
void frmVelmora::ckShowThumbs_Click() {
    try {
        // The grey state counts as off.
        Settings.ShowThumbs = ckShowThumbs->Get3StateValue() == wxCHK_CHECKED;
        RefreshGridRows();
        AdjustGridWidth(1);
        // Draws directly instead of through RedrawAllThumbs, so no messages are pumped between
        // panels and a pending redraw or slide show does not stop it.
        for (std::int16_t p = 0; p <= PanelUBound(); ++p) DrawWebThumb(p);
    } catch (...) {
        Report("ckShowThumbs Module Error #: ");
    }
}

}  // namespace tabrelle
