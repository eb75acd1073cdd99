#pragma once
// The main window: its menus, the cool bar with its five bands and their
// children, and the toolbars' handlers. Later parts of the window (layout,
// panel column, status bar, slide show) build on the members here.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include "app/foundation/mainwindow.h"
#include "platform/com/com.h"
#include "platform/com/control.h"
#include "app/mainwindow/cSplitRVX.h"
#include "app/mainwindow/commands.h"
#include "app/mainwindow/grid_rules.h"
#include "app/mainwindow/layout_rules.h"
#include "app/panels/panelhost.h"
#include "platform/comctl/animation.h"
#include "platform/comctl/coolbar.h"
#include "platform/comctl/hosted_control.h"
#include "platform/comctl/panellist.h"
#include "platform/comctl/statusbar.h"
#include "platform/comctl/toolbar.h"
#include "platform/winui/formtimer.h"

namespace tabrelle {

class FormPanelHost;
class cSinkArrayClass;

class frmVelmora : public wxFrame, public IMainWindow {
public:
    frmVelmora();
    ~frmVelmora() override;

    // ---- the command table ----
    // Every menu item, toolbar button and drop-down entry that runs a
    // command is a row; the items' events and the keys go through it.
    commands::CommandTable Commands;
    // Gives a row its handler (and enabled rule); a menu item's event runs the row.
    void AddCommand(const std::string& name, wxMenuItem* item, std::function<void()> handler,
                    std::function<bool()> enabled = {});
    // A row a key may run: its rule is the item's own enabled state.
    void AddGuardedCommand(const std::string& name, wxMenuItem* item, std::function<void()> handler);

    // ---- menus ----
    wxMenu *mnuFile = nullptr, *mnuEdit = nullptr, *mnuView = nullptr, *mnuFavorites = nullptr,
           *mnuHistory = nullptr, *mnuOptions = nullptr, *mnuHelp = nullptr;
    wxMenu* vmuViewToolBar = nullptr;
    wxMenuItem* vmuViewAutoControlsToolBar = nullptr;
    wxMenuItem* vmuViewHotKeyListToolBar = nullptr;
    // View > "Web Panel" and its list: entry i selects panel i.
    wxMenu* vmuViewWebPanelMenu = nullptr;
    wxMenuItem* vmuViewWebPanel = nullptr;
    std::vector<wxMenuItem*> vmuViewWebPanelList;
    std::vector<std::string> vmuViewWebPanelCaptions;
    void AddViewWebPanelEntry(const std::string& caption);
    void SetViewWebPanelEntryCaption(int index, const std::string& caption);
    void RemoveViewWebPanelEntry(int index);
    void vmuViewWebPanelList_Click(int index);
    // Edit and File items of the panel commands.
    wxMenuItem *emuAutoLoadingTimerValue = nullptr, *emuRotationTimerValue = nullptr;
    wxMenuItem *fmuFileStart = nullptr, *fmuFileStop = nullptr;
    // The panel list's right-click menu.
    wxMenu* mnuLPRC = nullptr;
    wxMenuItem *mnuLPRC_Refresh = nullptr, *mnuLPRC_SaveImage = nullptr, *mnuLPRC_Delete = nullptr,
               *mnuLPRC_NewBlank = nullptr, *mnuLPRC_StartAutoLoading = nullptr,
               *mnuLPRC_SetAutoLoadTimer = nullptr;
    // Shows mnuLPRC at the pointer (tests put in a recording one).
    std::function<void(wxMenu*)> PopupLeftPaneMenu;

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

    // ---- the panel column, the splitter bar and the browser pane ----
    wxPanel* pbLeftBox = nullptr;
    comctl::CoolBar* CoolBarLeftBox = nullptr;
    wxPanel* frLeftBoxToolBar = nullptr;
    wxCheckBox* ckShowThumbs = nullptr;
    comctl::HostedButton cbCloseAllPanels;
    // The panel list: row i is panel i.
    comctl::PanelList* MSFlexGrid1 = nullptr;
    wxPanel* pbVSBar = nullptr;
    wxPanel* pbRightBox = nullptr;
    comctl::CoolBar* CoolBarRightBox = nullptr;
    wxPanel* frRightBoxToolBar = nullptr;
    wxStaticText* lbRtBox1 = nullptr;
    wxStaticText* lbRtBox2 = nullptr;
    comctl::HostedButton cbRightBoxClose;
    // ---- the status bar ----
    comctl::StatusBar* StatusBar1 = nullptr;
    comctl::Animation* aviDownload = nullptr;
    // The progress picture's surface (never shown itself).
    wxBitmap pbPbar;
    comctl::ImageList ilPadLock28x16, ilPadLock28x21;

    // ---- timers ----
    winui::FormTimer TimerRotatePanels;
    // One-shot: re-runs the layout after the cool bar's height changed.
    winui::FormTimer TimerResize;
    winui::FormTimer TimerAdjustGridWidth, TimerAdjustAVI, TimerIndicator, TimerInfoIconBlinker;
    winui::FormTimer TimerCloseAllPanels;

    // ---- layout ----
    std::int16_t DefaultLeftPanelWidth = 0;
    bool GridAdjustPending = false;
    std::unique_ptr<cSplitRVX> PanelSplitter;
    cSplitRVX& Splitter();  // created on first use
    virtual void Form_Resize();
    void CoolBar1_HeightChanged();
    void TimerResize_Timer();
    void LayoutMainWindow();
    void pbLeftBox_Resize();
    void pbRightBox_Resize();
    // The browser pane's strip: its bar, captions and close button (a new
    // caption re-lays the strip only).
    void LayoutRightBoxStrip();
    void StripChanged();
    void ResizeWebBrowser(std::int16_t& panel);
    void ResizeAllWebBrowsers();
    double FormHeightTwips();
    // ---- panel column and splitter ----
    std::int16_t GetDefaultLeftPanelWidth();
    void ShowLeftBox(bool& relayout);
    void HideLeftBox(bool& relayout);
    void pbVSBar_MouseDown(int button, int shift, double x, double y);
    void Form_MouseMove(int button, int shift, double x, double y);
    void Form_MouseUp(int button, int shift, double x, double y);
    void cbRightBoxClose_Click();
    // The window of WebBrowser1(controlIndex); the panel host that makes the
    // browser controls puts it in (null: none).
    std::function<wxWindow*(std::int16_t controlIndex)> BrowserControlWindow;
    // ---- the panel list ----
    grid::State GridState;
    // Lays the list out (callerRefreshes != 0: the caller refreshes rows).
    virtual void AdjustGridWidth(int callerRefreshes);
    virtual void RefreshGridRows();
    virtual void RedrawAllThumbs();
    virtual void TimerAdjustGridWidth_Timer();
    void SetGridRowHeights();
    void PrepareThumbImages();
    void ShowActivePanelRow();
    void MeasureTextMetrics();
    // Width in pixels of a text in a window's font.
    int GetTextWidth(wxWindow* window, const std::string& text);
    std::string FitTextToWidth(std::int32_t widthTwips, const std::string& text);
    void MSFlexGrid1_MouseMove(int button, int shift, double x, double y);
    void MSFlexGrid1_MouseUp(int button, int shift, double x, double y);
    void ckShowThumbs_Click();
    grid::Metrics GridMetrics();
    grid::Flags GridFlags();
    // The pixel rectangle of a browser control in pbRightBox.
    wxRect BrowserPaneRect();

    // ---- per-panel timers and panel commands ----
    // A tick of element controlIndex of a per-panel timer array.
    virtual void PanelTimer_Timer(PanelTimer timer, std::int16_t controlIndex);
    // The panel's work a tick runs; tests may put in their own.
    std::function<void(PanelTimer, cSinkArrayClass&)> PanelTickWork;
    void TimerCloseAllPanels_Timer();
    void cbCloseAllPanels_Click();
    void emuAutoLoadingTimerValue_Click();
    void emuRotationTimerValue_Click();
    void fmuFileStart_Click();
    void fmuFileStop_Click();
    void mnuLPRC_Refresh_Click();
    void mnuLPRC_SaveImage_Click();
    void mnuLPRC_Delete_Click();
    void mnuLPRC_NewBlank_Click();
    void mnuLPRC_StartAutoLoading_Click();
    // The panel the left-pane menu was opened for: its state object's id.
    std::uint64_t LeftPaneMenuPanelId = 0;

    // ---- the panels' host ----
    FormPanelHost& PanelHostImpl();
    // Menu items, single timers and button tags by key, for the panels'
    // host; each area registers its own.
    void RegisterMenuItem(const std::string& key, wxMenuItem* item);
    void RegisterSingleTimer(const std::string& name, winui::FormTimer* timer);
    winui::FormTimer* SingleTimer(const std::string& name);
    void SetItemEnabled(const std::string& key, bool enabled);
    bool ItemChecked(const std::string& key);
    std::string ItemTag(const std::string& key);
    void SetItemTag(const std::string& key, const std::string& tag);
    void SetModeDetail(const std::string& text, bool bold, bool italic);
    // ---- status bar ----
    bool PanelBarBusy = false;
    // The status-bar progress picture (an image object).
    ComPtr<IDispatch> StatusBarPicture;
    bool AnimationPlaying = false;
    InfoBlinker InfoBlink;
    void PanelBar4(comctl::StatusBar& statusBar, std::int16_t panelIndex);
    std::int16_t FitStatusPanels(bool& showProgress);
    void LayoutStatusPanels();
    void ShowAnimationBox();
    void PlaceAnimationBox();
    void StopDownloadAnimation();
    void StatusBar1_PanelDblClick(int panel);
    void TimerAdjustAVI_Timer();
    void TimerIndicator_Timer();
    void TimerInfoIconBlinker_Timer();
    // Panel 5's padlock from the list so many pixels high (16 or 21); 0: none.
    void SetPadlock(int listHeight, const std::string& toolTip);
    // The mode caption lbRtBox1: shown, optionally bold and blinking; cleared.
    void SetModeTitle(const std::string& text, bool bold, bool blink);
    void ClearModeTitle();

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
    virtual void HidePanelColumn();
    virtual void ShowPanelColumn(bool relayout);
    virtual void StartDownloadAnimation();
    virtual void ResetStatusBar(bool relayout);
    virtual void TimerRotatePanels_Timer();
    // Places the cool bar across the top; the rest of the layout builds on it.
    virtual void LayoutForm();

    // ---- areas of the form kept in files of their own ----
    // URL box, hot keys and keyboard, browser host control events.
#include "app/mainwindow/frmVelmora_keys.inc"
    // Start-up, shutdown, instance hand-off and the follow-up timers.
#include "app/mainwindow/frmVelmora_startup.inc"
    // Saved URLs, the panel-loading notice, the Help menu and the privacy wipe.
#include "app/mainwindow/frmVelmora_savedurls.inc"
    // The View, Options and Favourites menus and the site icon.
#include "app/mainwindow/frmVelmora_menus.inc"
    // The File menu's page commands and the page context menus.
#include "app/mainwindow/frmVelmora_pagecmds.inc"
    // The linked-image slide show.
#include "app/mainwindow/frmVelmora_slideshow.inc"

    // ---- IMainWindow ----
    wxTopLevelWindow* Form() override { return this; }
    void EnableErrorButton() override;
    void EnableAndShow() override;
    void SetSaveAlwaysItemText(const std::string& text) override { saveAlwaysText_ = text; }
    void SetStatusPanelText(int panel, const std::string& text) override;
    void SetSlideShowAutoLoopChecked(bool) override {}
    double RightPaneWidth() override;
    bool AutoControlsToolBarChecked() override { return vmuViewAutoControlsToolBar->IsChecked(); }
    bool HotKeyListToolBarChecked() override { return vmuViewHotKeyListToolBar->IsChecked(); }
    bool BandNewRow(const std::string& key) override;
    double BandWidth(const std::string& key) override;
    int URLListCount() override;
    std::string URLListItem(int index) override;
    void URLListInsert(const std::string& text, int index) override;
    wxWindow* BrowserWindow(int panel) override;

private:
    void BuildMenus();
    void BuildToolbarCommands();
    // Puts the menu bar's menus in the table's order.
    void ArrangeMenus();
    void ArrangeMenu(wxMenu* menu, const std::string& place);
    void BuildCoolBar();
    void LoadImageLists();
    void OnMenu(wxCommandEvent& e);
    void OnSize(wxSizeEvent& e);
    void BuildPanes();
    void BuildStatusBar();
    void BuildPanelList();
    void BuildPanelCommands();
    void OnPanelMenu(wxCommandEvent& e);
    std::unique_ptr<FormPanelHost> panelHost_;
    std::unique_ptr<class FormFeatureHost> featureHost_;
    std::map<std::string, wxMenuItem*> menuItems_;
    std::map<std::string, winui::FormTimer*> singleTimers_;
    void MovePane(wxWindow* pane, const TwipsRect& r, void (frmVelmora::*resized)());
    void OnCaptureLost(wxMouseCaptureLostEvent& e);
    void OnFormMouse(wxMouseEvent& e);
    class SplitScreen;
    class BarObject;
    std::shared_ptr<SplitScreen> splitScreen_;
    std::shared_ptr<BarObject> barObject_;
    bool resizePending_ = false;
    double statusBarHeight_ = 300;
    void ReportToolbarError(const char* prefix);
    std::string saveAlwaysText_;
    bool closing_ = false;

private:
    // The open modal dialogs come back in front after the window raised itself.
    void RaiseOpenModalDialogs();
};

}  // namespace tabrelle
