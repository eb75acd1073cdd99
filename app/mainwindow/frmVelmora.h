#pragma once
// The main window: its menus, the cool bar with its five bands and their
// children, and the toolbars' handlers. Later parts of the window (layout,
// panel column, status bar, slide show) build on the members here.
#include <cstdint>
#include <string>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include "app/foundation/mainwindow.h"
#include "platform/com/com.h"
#include "platform/com/control.h"
#include "platform/comctl/coolbar.h"
#include "platform/comctl/toolbar.h"
#include "platform/winui/formtimer.h"

namespace tabrelle {

class frmVelmora : public wxFrame, public IMainWindow {
public:
    frmVelmora();
    ~frmVelmora() override;

    // ---- menus ----
    wxMenu *mnuFile = nullptr, *mnuEdit = nullptr, *mnuView = nullptr, *mnuFavorites = nullptr,
           *mnuHistory = nullptr, *mnuOptions = nullptr, *mnuHelp = nullptr;
    wxMenu* vmuViewToolBar = nullptr;
    wxMenuItem* vmuViewAutoControlsToolBar = nullptr;
    wxMenuItem* vmuViewHotKeyListToolBar = nullptr;

    // ---- the cool bar and its children ----
    comctl::CoolBar* CoolBar1 = nullptr;
    comctl::Toolbar* Toolbar1 = nullptr;
    wxPanel* frMainToolBar = nullptr;
    comctl::Toolbar* Toolbar2 = nullptr;
    comctl::Toolbar* Toolbar4 = nullptr;
    wxComboBox* tbURL = nullptr;
    ComPtr<IControl> HotKeyBar1;
    wxPanel* Frame1 = nullptr;
    comctl::Toolbar* Toolbar3 = nullptr;
    comctl::ImageList ilAutoTB, ilMainToolbar;

    // ---- timers ----
    winui::FormTimer TimerRotatePanels;
    // One-shot: re-runs the layout after the cool bar's height changed.
    winui::FormTimer TimerResize;

    // ---- the cool bar ----
    void SetupCoolbar();
    void ShowToolBar1Band();
    void HideToolBar1Band();
    void ShowHotKeyListBand();
    void HideHotKeyListBand();
    void vmuViewAutoControlsToolBar_Click();
    void vmuViewHotKeyListToolBar_Click();
    // Checks the two View items from the settings (start-up).
    void CheckToolbarMenuItemsFromSettings();
    // The form's outer width in twips: client width plus both frames.
    double FormWidthTwips();
    wxWindow* HotKeyBarWindow();

    // ---- toolbar handlers ----
    void Toolbar1_ButtonClick(int index);
    void Toolbar2_ButtonClick(const std::string& key);
    void Toolbar2_ButtonMenuClick(const std::string& parentKey, int menuIndex);
    void Toolbar4_ButtonClick();

    // ---- the toolbar part of the panels' main-window interface ----
    // Keys "Toolbar1:StartRotating", "Toolbar2:REFRESH", ...; false for a
    // key this part does not know.
    bool SetToolbarItemEnabled(const std::string& key, bool enabled);
    bool ToolbarItemEnabled(const std::string& key);
    bool ToolbarItemChecked(const std::string& key);
    bool RotationTimerEnabled() { return TimerRotatePanels.Enabled(); }
    void SetRotationTimerEnabled(bool enabled) { TimerRotatePanels.SetEnabled(enabled); }

    // ---- members that later parts of the window fill ----
    virtual void HidePanelColumn() {}
    virtual void ShowPanelColumn(bool /*setCaption*/) {}
    virtual void StartDownloadAnimation() {}
    virtual void ResetStatusBar(bool /*relayout*/) {}
    virtual void TimerRotatePanels_Timer() {}
    // Places the cool bar across the top; the rest of the layout builds on it.
    virtual void LayoutForm();

    // ---- IMainWindow ----
    wxTopLevelWindow* Form() override { return this; }
    void EnableErrorButton() override;
    void EnableAndShow() override;
    void SetSaveAlwaysItemText(const std::string& text) override { saveAlwaysText_ = text; }
    void SetStatusPanelText(int, const std::string&) override {}
    void SetSlideShowAutoLoopChecked(bool) override {}
    double RightPaneWidth() override { return 0; }
    bool AutoControlsToolBarChecked() override { return vmuViewAutoControlsToolBar->IsChecked(); }
    bool HotKeyListToolBarChecked() override { return vmuViewHotKeyListToolBar->IsChecked(); }
    bool BandNewRow(const std::string& key) override;
    double BandWidth(const std::string& key) override;
    int URLListCount() override;
    std::string URLListItem(int index) override;
    void URLListInsert(const std::string& text, int index) override;
    wxWindow* BrowserWindow(int) override { return nullptr; }

private:
    void BuildMenus();
    void BuildCoolBar();
    void LoadImageLists();
    void OnMenu(wxCommandEvent& e);
    void OnSize(wxSizeEvent& e);
    void ReportToolbarError(const char* prefix);
    std::string saveAlwaysText_;
    bool closing_ = false;
};

}  // namespace tabrelle
