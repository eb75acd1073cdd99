#pragma once
// The main window as the web panels' host: the per-panel control arrays
// (browser host controls in the browser pane, thumbnail pictures, the nine
// timer arrays), the panel list, the View menu's panel list, and the form's
// buttons, menu items, status bar and URL box as the panel procedures reach
// them. The form owns one and installs it as the panels' host.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/panels/panelhost.h"
#include "platform/com/com.h"
#include "platform/com/control.h"
#include "platform/winui/formtimer.h"

class wxWindow;
class wxMenuItem;
class wxBitmap;

namespace tabrelle {

class frmVelmora;

// Design interval of each per-panel timer (element 0's interval), in ms.
int PanelTimerDesignInterval(PanelTimer t);

class FormPanelHost final : public IPanelHost {
public:
    explicit FormPanelHost(frmVelmora& form);
    ~FormPanelHost() override;
    FormPanelHost(const FormPanelHost&) = delete;
    FormPanelHost& operator=(const FormPanelHost&) = delete;

    // ---- what the form and other areas reach ----
    // The window of WebBrowser1(c), of pbThumbPrev(c); null when not loaded.
    wxWindow* BrowserWindow(std::int16_t controlIndex);
    wxWindow* ThumbPicture(std::int16_t controlIndex);
    // Element c of a timer array; null when not loaded.
    winui::FormTimer* Timer(std::int16_t controlIndex, PanelTimer timer);
    // Loaded control indices of WebBrowser1, lowest first.
    std::vector<std::int16_t> BrowserIndices() const;
    // Runs after WebBrowser1(c) was made (its events can be advised) and
    // before it goes (they can be unadvised).
    std::function<void(std::int16_t controlIndex, const ComPtr<IDispatch>& control)> BrowserLoaded, BrowserUnloading;
    // Members that other areas of the form answer; unset: the plain answer.
    std::function<bool(const std::string& list)> SavedURLListHasURLHook;
    std::function<void()> ClearContextTargetsHook;
    std::function<void(const std::string&)> ShowSlideStatusHook;
    std::function<void(std::int32_t)> SetSlideShowElapsedHook;

    // ---- IPanelHost ----
    int BrowserCount() override;
    ComPtr<IDispatch> Browser(std::int16_t controlIndex) override;
    ComPtr<IDispatch> LoadBrowser(std::int16_t controlIndex) override;
    void UnloadBrowser(std::int16_t controlIndex) override;
    bool LoadThumbPicture(std::int16_t controlIndex) override;
    void UnloadThumbPicture(std::int16_t controlIndex) override;
    void LoadTimer(std::int16_t controlIndex, PanelTimer timer) override;
    void UnloadTimer(std::int16_t controlIndex, PanelTimer timer) override;
    void SetTimerEnabled(std::int16_t controlIndex, PanelTimer timer, bool enabled) override;
    bool TimerEnabled(std::int16_t controlIndex, PanelTimer timer) override;
    void SetTimerInterval(std::int16_t controlIndex, PanelTimer timer, int ms) override;
    void SetBrowserVisible(std::int16_t controlIndex, bool visible) override;
    void BringBrowserToFront(std::int16_t controlIndex) override;
    void FocusBrowser(std::int16_t controlIndex) override;
    std::int32_t BrowserWidth(std::int16_t controlIndex) override;
    void SetBrowserWidth(std::int16_t controlIndex, std::int32_t twips) override;

    std::string GridTag() override;
    void SetGridTag(const std::string& tag) override;
    int GridRows() override;
    void GridAddRow(const std::string& text) override;
    void GridRemoveRow(int row) override;
    std::int32_t GridRowHeight(int row) override;
    void SetGridRowHeight(int row, std::int32_t twips) override;
    void SetGridCurrentCell(int row, int col) override;
    void SetGridCellSettings(std::int32_t textAlignment, std::int32_t pictureAlignment) override;
    std::string GridCellText(int row) override;
    void SetGridCellText(int row, const std::string& text) override;
    std::int32_t GridColumnWidth(int col) override;
    void AdjustGridWidth(bool callerRefreshes) override;
    void ShowActivePanelRow() override;

    int ViewPanelEntryCount() override;
    void LoadViewPanelEntry(int index, const std::string& caption) override;
    std::string ViewPanelEntryCaption(int index) override;
    void SetViewPanelEntryCaption(int index, const std::string& caption) override;
    void UnloadViewPanelEntry(int index) override;
    void SetViewWebPanelMenuEnabled(bool enabled) override;

    void SetItemEnabled(const std::string& key, bool enabled) override;
    bool ItemChecked(const std::string& key) override;
    bool RotationTimerEnabled() override;
    void SetRotationTimerEnabled(bool enabled) override;
    void StartLinkClickTimer(int ms) override;
    void SetModeTitle(const std::string& text, bool bold, bool blink) override;
    void SetModeDetail(const std::string& text, bool bold, bool italic) override;
    void ClearModeTitle() override;
    void ClearModeDetail() override;
    void SetMainWindowTitle(const std::string& text) override;

    void SetStatusPanelText(int panel, const std::string& text) override;
    void SetStatusPanelWidth(int panel, std::int32_t width) override;
    std::int32_t FitStatusPanels(bool showPanel2) override;
    void LayoutStatusPanels() override;
    void ResetStatusBar(bool relayout) override;
    void StartDownloadAnimation() override;
    void StopDownloadAnimation() override;
    void ShowAnimationBox() override;
    std::string FitTextToWidth(std::int32_t twips, const std::string& text) override;
    double TwipsPerPixelX() override;
    void SetPadlock(int listHeight, const std::string& tooltip) override;

    std::string URLBoxText() override;
    void SetURLBoxText(const std::string& text) override;
    void SetURLBoxLocked(bool locked) override;
    void FocusURLBox() override;
    int URLListCount() override;
    std::string URLListItem(int index) override;
    void URLListInsert(const std::string& text, int index) override;
    void URLListRemove(int index) override;

    void SetButtonDropDown(const std::string& buttonKey,
                           const std::vector<std::pair<std::string, std::string>>& items) override;
    int ButtonDropDownCount(const std::string& buttonKey) override;
    std::int32_t RotationCountdown() override;
    bool SavedURLListHasURL(const std::string& list) override;
    void ShowSlideStatus(const std::string& text) override;
    std::string ItemTag(const std::string& key) override;
    void SetItemTag(const std::string& key, const std::string& tag) override;
    void SetSingleTimer(const std::string& name, bool enabled, int intervalMs) override;
    void SetSlideShowElapsed(std::int32_t seconds) override;

    // The panel column's thumbnails (members the thumbnail work reaches).
    bool DrawsThumbnails() override;
    void SetGridCellPicture(int row, const wxBitmap& picture) override;
    void LockGridUpdate(bool locked) override;
    void RefreshGrid() override;
    bool PanelColumnVisible() override;
    bool PanelsButtonPressed() override;
    double TwipsPerPixelY() override;
    std::int32_t TextRowHeightTwips() override;
    int TextHeightPixels() override;
    std::int32_t BrowserHeight(std::int16_t controlIndex) override;
    void ShowStatusProgress() override;
    void RefreshMainWindow() override;

    void ResizeWebBrowser(std::int16_t panel) override;
    bool IsMinimized() override;
    bool IsActiveWindow() override;
    bool IsLoaded() override;
    void ClearContextTargets() override;
    void MessageBox(const std::string& text) override;
    void DoEvents() override;
    void CallAfter(std::function<void()> fn) override;

private:
    struct BrowserElement {
        ComPtr<IControl> control;
        ComPtr<IDispatch> disp;
    };
    // WebBrowser1(0), present from the start: made on first use.
    void EnsureFirstBrowser();
    void ThrowIfGone(std::int16_t controlIndex, PanelTimer timer);

    frmVelmora& form_;
    std::map<std::int16_t, BrowserElement> browsers_;
    bool firstTried_ = false;
    std::map<std::int16_t, wxWindow*> thumbs_;
    // One vector per timer array, indexed by control index.
    std::vector<std::unique_ptr<winui::FormTimer>> timers_[kPanelTimerCount];
    int gridLocks_ = 0;
};

}  // namespace tabrelle
