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
    // A check item's row: its handler sees the check as it was before the click.
    void AddCheckCommand(const std::string& name, wxMenuItem* item, std::function<void()> handler);
    // Every item whose row has a rule shows what the rule says now.
    void ApplyEnabledRules();
    // The menu that holds a place's rows ("File", "View>Toolbars", "mnuLPRC", ...); null: none.
    wxMenu* MenuOfPlace(const std::string& place);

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

    // ==== URL box, hot keys and keyboard, browser host control events (frmVelmora_keys.cpp) ====
    // Binds this area's events and adds its menu items (the constructor calls it).
    void BuildKeyHandling();

    // The URL box as the web panels see it.
    std::string URLBoxText();
    void SetURLBoxText(const std::string& text);
    void SetURLBoxLocked(bool locked);
    bool URLBoxLocked() const { return urlBoxLocked_; }
    // At once, or at the next idle turn while an engine notification is answered.
    void FocusURLBox();

    // ---- menu items and timers of this area ----
    wxMenuItem* fnmAssignHotKey = nullptr;   // File: "Assign Hotkey to this URL" (Ctrl+H shown)
    wxMenuItem* fmuManageHotkeys = nullptr;  // File: "Manage Hotkeys"
    wxMenuItem* hmuHelpHelpFile = nullptr;   // Help: "Read Help File" (F1 shown)
    wxMenu* mnuHotKeyRightClick = nullptr;   // the hot-key bar's pop-up, never in the menu bar
    wxMenuItem* mnuHotKeyRightClickMgt = nullptr;
    winui::FormTimer timerTBURLFocus;        // the focus relay, 100 ms one-shot
    winui::FormTimer TimerHotKeyMgtRelay;    // the hot-key pop-up outside the bar's event, 100 ms

    // ---- hot keys ----
    void EnumHotKeyArray();
    void HotKeyNavigate(int n, int keyCode, int modifier, bool newPanel);
    std::int16_t HotKeyCount();
    void hmuHelpHelpFile_Click();

    // ---- the browser host controls' events (WebBrowser1, element index first) ----
    // The host that loads a control advises its events here and unadvises
    // them before the control goes; ShowContextMenu goes on to the handler
    // below when one is set.
    void AdviseBrowserEvents(std::int16_t controlIndex, IUnknown* control);
    void UnadviseBrowserEvents(std::int16_t controlIndex);
    std::function<void(std::int16_t index, std::vector<Variant>& args)> WebBrowser1_ShowContextMenu;
    void WebBrowser1_KeyDown(std::int16_t index, std::int16_t KeyCode, std::int16_t Shift);
    void WebBrowser1_KeyUp(std::int16_t index, std::int16_t KeyCode, std::int16_t Shift);
    void WebBrowser1_NavigateComplete2(std::int16_t index);
    void WebBrowser1_StatusTextChange(std::int16_t index, const std::string& text);
    void WebBrowser1_TranslateAccelerator(std::int16_t index, const std::vector<std::uint8_t>& pMsg,
                                          std::int16_t Shift, bool& Cancel);
    void WebBrowser1_WindowClosing(std::int16_t index);

    // The area's state and handlers (keys_form.h).
    struct KeyArea;
    struct KeyAreaDeleter {
        void operator()(KeyArea* area) const;
    };
    KeyArea& Keys();

private:
    void OnURLBoxPick(wxCommandEvent& e);
    void OnURLBoxSetFocus(wxFocusEvent& e);
    void OnURLBoxKillFocus(wxFocusEvent& e);
    std::unique_ptr<KeyArea, KeyAreaDeleter> keyArea_;
    bool urlBoxLocked_ = false;
    std::string urlBoxLockedText_;

public:

    // ==== start-up, shutdown, instance hand-off and the follow-up timers (frmVelmora_startup.cpp) ====
    // Binds this area's events and adds its menu items (the constructor calls it).
    void BuildStartupHandling();

    // ---- start-up (Load) and shutdown (Unload) ----
    // Runs the whole start-up once; an early exit closes the window.
    void Form_Load();
    // The close request; cancel non-zero keeps the window open.
    void Form_Unload(int& cancel);
    void fmuFileExit_Click();
    wxMenuItem* fmuFileExit = nullptr;
    // The program's command line (the arguments joined by blanks).
    std::string CommandLine;
    std::string ProductCaption;
    bool UnloadAllowed = false;
    bool StartupAborted = false;
    // Load is running (layout and grid work wait meanwhile).
    bool FormLoading = false;
    // Unload is running: a second close request does nothing.
    bool Unloading = false;

    // ---- the instance hand-off receiver ----
    std::int32_t MsgResponse() const { return msgResponse_; }
    void SetMsgResponse(std::int32_t value) { msgResponse_ = value; }
    // One attached message; always 0.
    std::int32_t WindowProc(std::uintptr_t hwnd, std::uint32_t iMsg, std::uintptr_t wParam, std::intptr_t lParam);
    // Brings the window to the front (restored, shown, raised, focused, topmost on and off).
    void BringToFront();
    // Runs the hand-offs taken, one at a time, once nothing else makes a panel.
    winui::FormTimer TimerHandOffs;
    void TimerHandOffs_Timer();

    // ---- the follow-up timers ----
    winui::FormTimer TimerStartupSetFocus, TimerFixAssociations, TimerUpdateCheck;
    void TimerStartupSetFocus_Timer();
    void TimerFixAssociations_Timer();
    void TimerUpdateCheck_Timer();
    std::int16_t UpdateCheckTicks = 0;

    // ---- Favorites menu ----
    std::vector<wxMenuItem*> favMnuList;
    // Start-up: the list shrinks to its one "Open Favorites" entry.
    void ResetFavoritesMenu();
    // The operating system's update page in the active panel.
    void omuWindowsUpdate_Click();

private:
    std::int32_t msgResponse_ = 0;
    bool handOffRunning_ = false;
    // Hand-offs taken before start-up ended, handled once it has.
    std::vector<std::pair<std::uintptr_t, std::vector<std::uint8_t>>> pendingHandOffs_;
    class HandOffReceiver;
    class StartupHosts;
    // Deleted in this area's own file, where the two classes are complete.
    struct StartupDeleter {
        void operator()(HandOffReceiver* p) const;
        void operator()(StartupHosts* p) const;
    };
    std::unique_ptr<HandOffReceiver, StartupDeleter> handOffReceiver_;
    std::unique_ptr<StartupHosts, StartupDeleter> startupHosts_;
    bool closeAfterModal_ = false;
    void OnCloseWindow(wxCloseEvent& e);
    void RunHandOff(std::uintptr_t dwData, const std::vector<std::uint8_t>& bytes);
    void EndStartupEarly();
    void ReleaseStage();
    void UnloadOtherWindows();
    // Start-up step 27: the active panel's first page, and the saved URLs after it.
    void FirstPageStep(bool loadSavedURLs);

public:

    // ==== saved URLs, the panel-loading notice, the Help menu and the privacy wipe (frmVelmora_savedurls.cpp) ====
    // Binds this area's events and adds its menu items (the constructor calls it).
    void BuildSavedURLsAndHelp();

    // ---- saved URLs (File menu) ----
    wxMenuItem* fmuFileOpenAllURLs = nullptr;  // "Open ALL Saved URLs" (Ctrl+O)
    wxMenuItem* fmuFileURLs = nullptr;         // "Saved &URL Menu": holds fmuFileURLList
    wxMenuItem* fmuFileSaveURL = nullptr;      // "S&ave the Current URL" (Ctrl+S)
    wxMenuItem* fmuFileDeleteURL = nullptr;    // "Delete a Saved URL": holds fmuFileDeleteURLList
    // 15 ms, one-shot: rebuilds the two saved-URL menus.
    winui::FormTimer TimerHandleSavedURLs;
    // Opens one saved URL in a new panel per tick.
    winui::FormTimer TimerLoadSavedURLs;
    void HandleSavedURLs();
    void OpenSavedURLs(int intervalMs, int first);
    void fmuFileSaveURL_Click();
    void fmuFileOpenAllURLs_Click();
    void fmuFileURLList_Click(int index);
    void fmuFileDeleteURLList_Click(int index);
    void TimerHandleSavedURLs_Timer();
    void TimerLoadSavedURLs_Timer();
    // The two control arrays (element i of both stands for saved URL i): the
    // element count (at least 1), an element's menu item, caption and tag.
    int SavedURLElementCount();
    wxMenuItem* fmuFileURLList(int index);
    wxMenuItem* fmuFileDeleteURLList(int index);
    std::string SavedURLTag(int index);
    std::int32_t NextSavedURLIndex();

    // ---- Help menu ----
    // (Its "Read Help File" item and handler belong to the key handling: F1.)
    wxMenuItem *hmuHelpCorvalen = nullptr, *hmuHelpCorvalenSupportPage = nullptr,
               *hmuHelpCheckforUpdates = nullptr, *hmuHelpShowtips = nullptr, *hmuAbout = nullptr;
    void hmuHelpCorvalen_Click();
    void hmuHelpCorvalenSupportPage_Click();
    void hmuHelpCheckforUpdates_Click();
    void hmuHelpShowtips_Click();
    void hmuAbout_Click();
    // The tip of the day object held, or null.
    ComPtr<IDispatch> m_oGlimmerbox;
    // The tip of the day: LoadTips opens a new tip window (closing the one held
    // before); UnloadTips closes the one held, if any.
    void LoadTips();
    void UnloadTips();
    // Starts the About sound and returns at once.
    void PlayAboutSound();
    // The version and last-error text to the clipboard (the About box's menu,
    // the ERROR button's "Copy").
    void CopySupportInfo();

    // ---- privacy wipe (Options menu) ----
    wxMenuItem* OmuClean = nullptr;  // "Clear Cache and History"
    // The wipe dialog while it is open (Ov_Wiper.cDialogBox).
    ComPtr<IDispatch> oWiper;
    void OmuClean_Click();
    void oWiper_ClearHistory();
    void oWiper_Done(std::int32_t lDefValues, bool bSetRegKey);
    // Lets go of the wipe dialog object (shutdown).
    void ReleaseWiper();

    // The panel-loading notice for the favourites window's folder load:
    // shown modeless, its text, on top (only while loaded), unloaded.
    void ShowStopLoad();
    void StopLoadInfoLabel(const std::string& text);
    void StopLoadToTop();
    void UnloadStopLoad();

    class SavedURLsArea;
    std::shared_ptr<SavedURLsArea> savedURLsArea_;

    // ==== the View, Options and Favourites menus and the site icon (frmVelmora_menus.cpp) ====
    // Binds this area's events and adds its menu items (the constructor calls it).
    void BuildViewOptionsFavoritesMenus();

    // ---- items ----
    wxMenuItem* emuFind = nullptr;
    wxMenuItem *omuOptionsConfigureAlerts = nullptr, *omuOptionsConfigureMSIE = nullptr, *omuWindowsUpdate = nullptr;
    // The download switches: checked at start, never saved.
    wxMenuItem *omuDisplayImages = nullptr, *omuPlayBackground = nullptr, *omuPlayVideos = nullptr;
    // View > "Links List": item 0 always exists; the active panel's links load further items.
    wxMenu* vmuViewLinksMenu = nullptr;
    wxMenuItem* vmuViewLinks = nullptr;
    std::vector<wxMenuItem*> vmuViewLinksList;
    wxMenuItem *vmuViewPageStats = nullptr, *vmuViewSource = nullptr;
    wxMenuItem* favMnuAdd = nullptr;

    // ---- handlers ----
    void emuFind_Click();
    // The top-level "History" menu has no items: opening it is the command.
    void hmuHistory_Click();
    void omuOptionsConfigureAlerts_Click();
    void omuOptionsConfigureMSIE_Click();
    void omuDisplayImages_Click();
    void omuPlayBackground_Click();
    void omuPlayVideos_Click();
    void vmuViewLinksList_Click(int index);
    void vmuViewPageStats_Click();
    void vmuViewSource_Click();
    void favMnuAdd_Click();
    // Adds one page to the favourites: the Favorites menu's command, and the
    // page menu's for the document it was opened on.
    void AddFavoritePage(const std::string& url, const std::string& title);
    void favMnuList_Click(int index);
    // The update command as the menu runs it: the page, then the window
    // pass for that panel only.
    void omuWindowsUpdateMenu_Click();
    // The site icon of a favourite's page, into FavIconsFolder.
    void GetSiteIcon(const std::string& url);
    std::string FavIconsFolder;
    // The type name of the active panel's document ("HTMLDocument", "Nothing", ...).
    std::string ActiveDocumentTypeName();

private:
    class MenusHosts;
    struct MenusDeleter {
        void operator()(MenusHosts* p) const;
    };
    std::unique_ptr<MenusHosts, MenusDeleter> menusHosts_;
    void ToggleDownloadSwitch(wxMenuItem* item, const char* handler);

public:

    // ==== the File menu's page commands and the page context menus (frmVelmora_pagecmds.cpp) ====
    // Binds this area's events and adds its menu items (the constructor calls it).
    void BuildPageCommands();

    // ---- File menu items ----
    wxMenu* fmuFileEMail = nullptr;
    wxMenuItem *fmuFileEMailPage = nullptr, *fmuFileEMailLink = nullptr;
    wxMenuItem *fmuSaveWebPageAs = nullptr, *fmuPageSetup = nullptr, *fmuPrintPreview = nullptr;
    wxMenuItem *fmuFilePrint = nullptr, *fmuFileMarkImages = nullptr;

    // ---- the page's right-click menus and their items by name ----
    wxMenu *mnuRPRC_Link = nullptr, *mnuRPRC_Ctrl = nullptr, *mnuRPRC_Img = nullptr, *mnuRPRC_Doc = nullptr;
    wxMenuItem* ContextItem(const std::string& name);
    wxMenu* ContextMenu(const std::string& name);
    // Shows a right-click menu at the pointer; set: runs in its place (tests).
    std::function<void(wxMenu*)> PopupContextMenu;

    // Clicks the context element (a script link's new window held back).
    winui::FormTimer TimerLinkClick;
    void TimerLinkClick_Timer();
    // Lets an "Open Link in New Panel" request lapse when nothing followed it.
    winui::FormTimer TimerNewPanelRequest;

    // The e-mail composer as the commands use it; tests put in their own.
    class PageMailComposer {
    public:
        virtual ~PageMailComposer() = default;
        virtual void SetInfoLabel(const std::string& text) = 0;
        virtual void SendEMail(const std::string& body, const std::string& subject, const std::string& to,
                               const std::string& server, const std::string& from, bool showErrors, bool html) = 0;
    };
    // Makes a composer; unset: the e-mail library's cEmail.
    std::function<std::shared_ptr<PageMailComposer>()> MakeMailComposer;
    // The last composer; replaced ones stay alive while the window runs, so
    // their composer windows are not orphaned.
    std::shared_ptr<PageMailComposer> MailComposer;
    std::vector<std::shared_ptr<PageMailComposer>> RetiredMailComposers;
    bool MarkImagesHintShown = false;

    // ---- handlers ----
    void fmuFileEMailPage_Click();
    void fmuFileEMailLink_Click();
    void fmuSaveWebPageAs_Click();
    void fmuPageSetup_Click();
    void fmuPrintPreview_Click();
    // Also the page menu's "Print Document" and the PRINT button.
    void fmuFilePrint_Click();
    void fmuFileMarkImages_Click();
    void mnuRPRC_DocEMailPage_Click();
    void mnuRPRC_DocEMailLink_Click();
    void mnuRPRC_DocFramePrint_Click();
    // Runs the chosen item of a right-click menu by its name.
    void ContextItem_Click(const std::string& name);
    void ClearContextTargets();
    // The print preview open over the form, if any.
    wxFrame* PrintPreviewWindow();

private:
    class PageCmdsHosts;
    struct PageCmdsDeleter {
        void operator()(PageCmdsHosts* p) const;
    };
    std::unique_ptr<PageCmdsHosts, PageCmdsDeleter> pageCmdsHosts_;
    // A new composer in MailComposer, filled for a page (html) or a link.
    void SendPageMail(bool html, const std::string& body, const std::string& subject);
    // The page of browser (the active panel's when null) printed with the
    // program's header and footer.
    void PrintPage(ComPtr<IDispatch> browser);
    // The preview of the active panel's whole page on the pages of the page
    // setup; its Print prints browser (that panel's).
    void OpenPrintPreview(ComPtr<IDispatch> browser);

public:

    // ==== the linked-image slide show and its band (frmVelmora_slideshow.cpp) ====
    // Binds this area's events and adds its menu items (the constructor calls it).
    void BuildSlideShow();

    // ---- the band "SlideShow": Frame1 holds Toolbar3 and the labels ----
    wxStaticText* lbSSLabel = nullptr;
    wxStaticText* lbSSInfo = nullptr;
    comctl::ImageList ilSlideShowToolbar;
    // View > "Linked Image Slide Show".
    wxMenu* vmuViewLinkedImageSlideShowMenu = nullptr;
    wxMenuItem* vmuViewLinkedImageSlideShow = nullptr;
    wxMenuItem *vmuLinkedImageSlideShowAutoMode = nullptr, *vmuLinkedImageSlideShowManualMode = nullptr,
               *vmuViewLinkedImageSetSavePath = nullptr, *vmuLinkedImageSlideShowSetTimer = nullptr,
               *vmuLinkedImageSlideShowAutoLoop = nullptr;
    winui::FormTimer TimerSlideShowButton, TimerSlideShow, TimerSlideShowInfoCaptionBlinker, TimerGetSlidePath;

    // ---- the show's state ----
    struct SlideBandState {
        std::int16_t bandIndex = 0, visible = 0, newRow = 0;
    };
    std::int32_t SlideIndex = -1;
    std::int16_t SlideNumber = 0;
    std::int32_t SlideCountdown = 0;
    std::string SlideShowStartURL;
    std::vector<SlideBandState> SlideBandStates;
    bool SlideHidPanelColumn = false;
    std::int32_t SlideSavedWidth = 0, SlideSavedHeight = 0;
    bool SlideSavedScrollBarShown = false;
    // Which records the show can load and how many, fixed at its start: the
    // panel marks its records anew while a show runs (and lets events run
    // meanwhile), and its count also takes links the show never loads.
    std::vector<bool> SlideShowImages;
    std::int16_t SlideShowCount = 0;
    // The record of the image on show (-1: none yet).
    std::int32_t SlideShownIndex = -1;
    // A step runs (navigation lets events run; a step asked for meanwhile is dropped).
    bool SlideInStep = false;
    // The show paused the panel rotation.
    bool SlideRotationPaused = false;
    // The open save dialog (a frmSlideDownload), null when closed.
    wxWindow* SlideDownload = nullptr;

    void StartSlideshow();
    void EndSlideshow(bool returnToStartPage);
    void SlideShowDoWork(std::int16_t action);
    void ShowSlideStatus(const std::string& text);

    void vmuLinkedImageSlideShowAutoMode_Click();
    void vmuLinkedImageSlideShowManualMode_Click();
    void vmuLinkedImageSlideShowSetTimer_Click();
    void vmuLinkedImageSlideShowAutoLoop_Click();
    void vmuViewLinkedImageSetSavePath_Click();
    void TimerSlideShowButton_Timer();
    void TimerSlideShow_Timer();
    void TimerSlideShowInfoCaptionBlinker_Timer();
    void TimerGetSlidePath_Timer();
    void Toolbar3_ButtonClick(const std::string& key);
    void Toolbar3_ButtonMenuClick(const std::string& key);

private:
    void SlideSaveImage();
    void SlideOpenSaveDialog(bool realSave, const std::string& fileName, bool duplicate, const std::string& original,
                             const std::string& title);
    void SlideResumeCountdown(int intervalMs);
    void SlideSavedBeeps();
    void SlideCloseSaveDialog();
    void SlideLayoutFrame();
    void SlideInstallHooks();
    void SlideEnableTopMenus(bool enabled);
    std::string SlideActiveURL();
    void SlideStopActiveBrowser();

public:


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
    // The menu items of the rows, by name.
    std::map<std::string, wxMenuItem*> commandItems_;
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
    void SetItemEnabledAsKeyed(const std::string& key, bool enabled);
    std::string saveAlwaysText_;
    bool closing_ = false;

private:
    // The open modal dialogs come back in front after the window raised itself.
    void RaiseOpenModalDialogs();
};

}  // namespace tabrelle
