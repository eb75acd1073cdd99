#pragma once
// What the web panels reach of the main window: its per-panel control
// arrays (browser host controls, thumbnail pictures, the nine timers), the
// panel column, the View menu's panel list, the status bar, the URL box and
// the few buttons and menu items the panel procedures switch. The main
// window implements it and registers itself; tests use a recording one.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com.h"

class wxBitmap;

namespace tabrelle {

// The per-panel timers, in the order the panel procedures load them.
enum class PanelTimer : int {
    ProgressUpdate,
    PageFinished,
    ResetUserClicked,
    UpdateSinkArray,
    SingleMode,
    DrawThumb,
    EnumLinks,
    ClearPBar,
    PageTimeout,
};
inline constexpr int kPanelTimerCount = 9;
const char* PanelTimerName(PanelTimer t);

class IPanelHost {
public:
    virtual ~IPanelHost() = default;

    // ---- per-panel elements, by control index ----
    // Number of loaded elements of WebBrowser1.
    virtual int BrowserCount() = 0;
    // WebBrowser1(c): the control's dispatch interface; null when not loaded.
    virtual ComPtr<IDispatch> Browser(std::int16_t controlIndex) = 0;
    // Loads WebBrowser1(c) (its window in the browser pane); null on failure.
    virtual ComPtr<IDispatch> LoadBrowser(std::int16_t controlIndex) = 0;
    virtual void UnloadBrowser(std::int16_t controlIndex) = 0;
    virtual bool LoadThumbPicture(std::int16_t controlIndex) = 0;
    virtual void UnloadThumbPicture(std::int16_t controlIndex) = 0;
    // A loaded timer takes element 0's interval and starts disabled.
    virtual void LoadTimer(std::int16_t controlIndex, PanelTimer timer) = 0;
    virtual void UnloadTimer(std::int16_t controlIndex, PanelTimer timer) = 0;
    virtual void SetTimerEnabled(std::int16_t controlIndex, PanelTimer timer, bool enabled) = 0;
    virtual bool TimerEnabled(std::int16_t controlIndex, PanelTimer timer) = 0;
    // Container properties of WebBrowser1(c).
    virtual void SetBrowserVisible(std::int16_t controlIndex, bool visible) = 0;
    virtual void BringBrowserToFront(std::int16_t controlIndex) = 0;
    virtual void FocusBrowser(std::int16_t controlIndex) = 0;
    virtual std::int32_t BrowserWidth(std::int16_t controlIndex) = 0;  // twips
    virtual void SetBrowserWidth(std::int16_t controlIndex, std::int32_t twips) = 0;

    // ---- panel column grid (row = panel number) ----
    virtual std::string GridTag() = 0;
    virtual void SetGridTag(const std::string& tag) = 0;
    virtual int GridRows() = 0;
    virtual void GridAddRow(const std::string& text) = 0;
    virtual void GridRemoveRow(int row) = 0;
    virtual std::int32_t GridRowHeight(int row) = 0;
    virtual void SetGridRowHeight(int row, std::int32_t twips) = 0;
    // Current row and column, and the cell settings every panel row gets.
    virtual void SetGridCurrentCell(int row, int col) = 0;
    virtual void SetGridCellSettings(std::int32_t setting40, std::int32_t alignment43) = 0;
    virtual std::string GridCellText(int row) = 0;
    virtual void SetGridCellText(int row, const std::string& text) = 0;
    virtual std::int32_t GridColumnWidth(int col) = 0;  // twips
    virtual void AdjustGridWidth(bool flag) = 0;
    virtual void ShowActivePanelRow() = 0;

    // ---- View menu: vmuViewWebPanel and its list vmuViewWebPanelList ----
    virtual int ViewPanelEntryCount() = 0;
    virtual void LoadViewPanelEntry(int index, const std::string& caption) = 0;
    virtual std::string ViewPanelEntryCaption(int index) = 0;
    virtual void SetViewPanelEntryCaption(int index, const std::string& caption) = 0;
    virtual void UnloadViewPanelEntry(int index) = 0;
    virtual void SetViewWebPanelMenuEnabled(bool enabled) = 0;

    // ---- buttons and menu items by key ----
    // "cbCloseAllPanels", "cbRightBoxClose", "Toolbar1:StartRotating",
    // "Toolbar1:StartAutoLoad", "Toolbar2:REFRESH", "fmuFileSaveURL", ...
    virtual void SetItemEnabled(const std::string& key, bool enabled) = 0;
    // Check marks of the Options menu ("omuDisplayImages", ...); pressed
    // state of check buttons ("Toolbar2:OpenAllNew").
    virtual bool ItemChecked(const std::string& key) = 0;
    virtual bool RotationTimerEnabled() = 0;
    virtual void SetRotationTimerEnabled(bool enabled) = 0;
    // TimerLinkClick: clicks the program's context element after ms.
    virtual void StartLinkClickTimer(int ms) = 0;
    // The first mode label lbRtBox1: caption, bold, blinking.
    virtual void SetModeTitle(const std::string& text, bool bold, bool blink) = 0;

    // ---- status bar ----
    virtual void SetStatusPanelText(int panel, const std::string& text) = 0;
    virtual void SetStatusPanelWidth(int panel, std::int32_t width) = 0;
    virtual std::int32_t FitStatusPanels(bool showPanel2) = 0;
    virtual void LayoutStatusPanels() = 0;
    virtual void ResetStatusBar(bool relayout) = 0;
    virtual void StartDownloadAnimation() = 0;
    virtual void StopDownloadAnimation() = 0;
    virtual void ShowAnimationBox() = 0;
    virtual std::string FitTextToWidth(std::int32_t twips, const std::string& text) = 0;
    virtual double TwipsPerPixelX() = 0;

    // ---- the URL box tbURL and its typed-URL list ----
    virtual std::string URLBoxText() = 0;
    virtual void SetURLBoxText(const std::string& text) = 0;
    virtual void FocusURLBox() = 0;
    virtual int URLListCount() = 0;
    virtual std::string URLListItem(int index) = 0;
    virtual void URLListInsert(const std::string& text, int index) = 0;
    virtual void URLListRemove(int index) = 0;

    // ---- the form ----
    virtual void ResizeWebBrowser(std::int16_t panel) = 0;
    virtual bool IsMinimized() = 0;
    // The main window is the system's active window.
    virtual bool IsActiveWindow() = 0;
    virtual bool IsLoaded() = 0;
    virtual void ClearContextTargets() = 0;
    // A plain message box (no error record).
    virtual void MessageBox(const std::string& text) = 0;

    // ---- later additions (the main window overrides them) ----
    // The drop-down menu of a Toolbar2 button ("BACK", "FORWARD"): items of
    // (text, tag) from the first position on.
    virtual void SetButtonDropDown(const std::string& /*buttonKey*/,
                                   const std::vector<std::pair<std::string, std::string>>& /*items*/) {}
    virtual int ButtonDropDownCount(const std::string& /*buttonKey*/) { return 0; }
    // Status-bar panel 5: the padlock of the list so many pixels high
    // (16 or 21), or 0 for no picture, and its tooltip.
    virtual void SetPadlock(int /*listHeight*/, const std::string& /*tooltip*/) {}
    // The second mode label lbRtBox2, the mode labels hidden and cleared,
    // and the main window's title.
    virtual void SetModeDetail(const std::string& /*text*/, bool /*bold*/, bool /*italic*/) {}
    virtual void ClearModeTitle() {}
    virtual void ClearModeDetail() {}
    virtual void SetMainWindowTitle(const std::string& /*text*/) {}
    // Seconds left before the next rotation step.
    virtual std::int32_t RotationCountdown() { return 0; }
    // A saved-URL list ("fmuFileURLList", "fmuFileDeleteURLList") has an
    // item 0 that stores a URL.
    virtual bool SavedURLListHasURL(const std::string& /*list*/) { return false; }
    virtual void SetTimerInterval(std::int16_t /*controlIndex*/, PanelTimer /*timer*/, int /*ms*/) {}
    // The linked-image slide show: its status text, the Tag of a button by
    // key ("Toolbar3:Pause"), its single timers ("TimerSlideShow",
    // "TimerSlideShowInfoCaptionBlinker"; interval 0 keeps the interval) and
    // the seconds counted towards the next image.
    virtual void ShowSlideStatus(const std::string& /*text*/) {}
    virtual std::string ItemTag(const std::string& /*key*/) { return {}; }
    virtual void SetItemTag(const std::string& /*key*/, const std::string& /*tag*/) {}
    virtual void SetSingleTimer(const std::string& /*name*/, bool /*enabled*/, int /*intervalMs*/) {}
    virtual void SetSlideShowElapsed(std::int32_t /*seconds*/) {}
    // The URL box's read-only lock.
    virtual void SetURLBoxLocked(bool /*locked*/) {}

    // ---- the panel column's thumbnails ----
    // False for a host without a panel column: the thumbnail pictures are
    // then left alone.
    virtual bool DrawsThumbnails() { return true; }
    // The picture of the grid cell in row, column 0 (the current cell).
    virtual void SetGridCellPicture(int /*row*/, const wxBitmap& /*picture*/) {}
    // The grid's window locked against redrawing, and its repaint.
    virtual void LockGridUpdate(bool /*locked*/) {}
    virtual void RefreshGrid() {}
    // The panel column pbLeftBox shows; the "Panels" button of Toolbar4 is
    // pressed (the user keeps the column hidden).
    virtual bool PanelColumnVisible() { return true; }
    virtual bool PanelsButtonPressed() { return false; }
    virtual double TwipsPerPixelY() { return TwipsPerPixelX(); }
    // The text row of a grid row (twips) and one line of the window's text (pixels).
    virtual std::int32_t TextRowHeightTwips() { return 270; }
    virtual int TextHeightPixels() { return 14; }
    // Height of WebBrowser1(c), twips (0 when not known).
    virtual std::int32_t BrowserHeight(std::int16_t /*controlIndex*/) { return 0; }
    // PanelBar4(StatusBar1, 2): the status bar's progress picture in panel 2.
    virtual void ShowStatusProgress() {}
    // Repaints the main window.
    virtual void RefreshMainWindow() {}

    // ---- the event loop ----
    // Lets pending events run once (returns at once where that may not be done).
    virtual void DoEvents() = 0;
    // Runs fn at the next idle turn.
    virtual void CallAfter(std::function<void()> fn) = 0;
};

IPanelHost* PanelHost();
void SetPanelHost(IPanelHost* host);

// ---- letting events run ----
// True while an engine notification that needs its answer at once is being
// answered: pending events may not run then.
bool InEngineNotification();
class EngineNotificationScope {
public:
    EngineNotificationScope();
    ~EngineNotificationScope();
    EngineNotificationScope(const EngineNotificationScope&) = delete;
    EngineNotificationScope& operator=(const EngineNotificationScope&) = delete;
};
void PanelDoEvents(int times = 1);

}  // namespace tabrelle
