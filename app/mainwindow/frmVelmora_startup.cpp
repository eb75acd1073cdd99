// The form's start-up, shutdown, instance hand-off and the follow-up timers.
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/menus_rules.h"

#include <glib.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <vector>

#include "app/dialogs/splash/frmSplash.h"
#include "app/dialogs/stopload/frmStopLoad.h"
#include "app/dialogs/versionwarn/frmIE55.h"
#include "app/features/favorites/favorites_fill.h"
#include "app/features/favorites/frmFavTView.h"
#include "app/features/history/frmSpecialFolders.h"
#include "app/features/hotkeys/frmDisplayHotKeys.h"
#include "app/features/hotkeys/frmHotKey.h"
#include "app/features/hotkeys/hotkey_store.h"
#include "app/features/transfers/frmGetInfoProgress.h"
#include "app/features/transfers/frmImageDownload.h"
#include "app/dialogs/login/frmLogin.h"
#include "app/features/update/frmVersionUpdate.h"
#include "app/features/update/update_host.h"
#include "app/foundation/closebuttons.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/frmAlarmDialog.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "app/foundation/settings.h"
#include "app/foundation/shellreg.h"
#include "app/foundation/singleinstance.h"
#include "app/foundation/utilities.h"
#include "app/mainwindow/form_support.h"
#include "app/foundation/conversions.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/mainwindow/startup_rules.h"
#include "app/mainwindow/startup_urlcomplete.h"
#include "platform/com/server.h"
#include "platform/winui/metrics.h"
#include "platform/winui/twips.h"
#include "app/mainwindow/startup_windows.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "platform/shell/assoc.h"
#include "platform/shell/help.h"
#include "platform/shell/shell.h"
#include "platform/ssubtmr/ssubtmr.h"
#include "platform/wininet/history/history_writer.h"
#include "platform/winui/props.h"
#include "platform/winui/pump.h"
#include "platform/winui/window.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {

namespace lb = latebound;
using formsupport::Report;

namespace {

constexpr DISPID kHostInfoFlags = 6, kRegisterAsBrowser = 8, kRegisterAsDropTarget = 9, kTopLevelContainer = 11,
                 kWBVisible = 13, kSuppressScriptErrors = 14, kGetWebBrowser = 21, kStop = 33,
                 kActivateInPlace = 38;

void Pump(int times = 1) {
    for (int i = 0; i < times; ++i) winui::DoEvents();
}

// A close may come inside a nested wait (a page read, a yield) of another
// handler of this window's, which goes on once the wait returns: unloading
// there would take the panels, sinks and window from under it. Deeper than
// one dispatch means a handler below is waiting.
bool InsideNestedWait() { return g_main_depth() > 1; }

// Asks for the close again once no handler waits below.
void CloseWhenUnwound(frmVelmora* form) {
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 10,
        [](gpointer data) -> gboolean {
            auto& ref = *static_cast<wxWeakRef<frmVelmora>*>(data);
            if (!ref) return G_SOURCE_REMOVE;
            if (InsideNestedWait()) return G_SOURCE_CONTINUE;
            ref->Close();
            return G_SOURCE_REMOVE;
        },
        new wxWeakRef<frmVelmora>(form), [](gpointer data) { delete static_cast<wxWeakRef<frmVelmora>*>(data); });
}

// Counts the program's modal dialogs, so a close request can wait for them,
// and keeps them, the last opened last, to bring them back in front.
class ModalCounter final : public wxModalDialogHook {
public:
    int open = 0;
    std::vector<wxDialog*> dialogs;
    std::function<void()> allClosed;

protected:
    int Enter(wxDialog* dialog) override {
        ++open;
        dialogs.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        std::erase(dialogs, dialog);
        if (open > 0 && --open == 0 && allClosed) allClosed();
    }
};
ModalCounter& Modals() {
    static ModalCounter* counter = [] {
        auto* c = new ModalCounter;
        c->Register();
        return c;
    }();
    return *counter;
}

}  // namespace

// The form as the subclassing library's callback: WM_COPYDATA reaches
// WindowProc, and the sender learns whether the hand-off was taken.
class frmVelmora::HandOffReceiver final : public ssubtmr::ISubclass {
public:
    explicit HandOffReceiver(frmVelmora& form) : form_(form) {}
    ssubtmr::EMsgResponse MsgResponse(winui::WindowId, std::uint32_t) override {
        return static_cast<ssubtmr::EMsgResponse>(form_.MsgResponse());
    }
    ssubtmr::LRESULT WindowProc(winui::WindowId window, std::uint32_t msg, ssubtmr::WPARAM wParam,
                                ssubtmr::LPARAM lParam, ssubtmr::LRESULT) override {
        const bool taken = msg == startup::kWM_COPYDATA && window == winui::IdOf(&form_) && !form_.Unloading &&
                           !Flags.AppClosing;
        form_.WindowProc(window, msg, wParam, lParam);
        return taken ? kHandOffTaken : 0;
    }

private:
    frmVelmora& form_;
};

// The main window as the update window's host and the version warning's.
class frmVelmora::StartupHosts final : public update::IUpdateHost, public IVersionWarningHost {
public:
    explicit StartupHosts(frmVelmora& form) : form_(form) {}
    wxTopLevelWindow* Form() override { return &form_; }
    winui::WindowId WindowHandle() override { return winui::IdOf(&form_); }
    void UnloadTips() override { form_.UnloadTips(); }
    void CloseProgram() override { form_.Close(); }
    // One answer for the whole program.
    int OSPlatform() override { return 2; }
    float OSVersion() override { return 5.01f; }
    void omuWindowsUpdate_Click() override { form_.omuWindowsUpdate_Click(); }

private:
    frmVelmora& form_;
};

void frmVelmora::StartupDeleter::operator()(HandOffReceiver* p) const { delete p; }
void frmVelmora::StartupDeleter::operator()(StartupHosts* p) const { delete p; }

void frmVelmora::BuildStartupHandling() {
    handOffReceiver_.reset(new HandOffReceiver(*this));
    startupHosts_.reset(new StartupHosts(*this));
    TimerStartupSetFocus.SetInterval(150);
    TimerStartupSetFocus.OnTimer = [this] { TimerStartupSetFocus_Timer(); };
    TimerFixAssociations.SetInterval(15000);
    TimerFixAssociations.OnTimer = [this] { TimerFixAssociations_Timer(); };
    TimerUpdateCheck.SetInterval(1000);
    TimerUpdateCheck.OnTimer = [this] { TimerUpdateCheck_Timer(); };
    TimerHandOffs.SetInterval(50);
    TimerHandOffs.OnTimer = [this] { TimerHandOffs_Timer(); };

    fmuFileExit = mnuFile->Append(wxID_ANY, "E&xit");
    AddCommand("fmuFileExit", fmuFileExit, [this] { fmuFileExit_Click(); });
    // Its command is a row of the menus' area.
    favMnuList.push_back(mnuFavorites->Append(wxID_ANY, "Open Favorites"));
    Bind(wxEVT_CLOSE_WINDOW, &frmVelmora::OnCloseWindow, this);
    Modals().allClosed = [] {
        if (auto* main = dynamic_cast<frmVelmora*>(wxTheApp ? wxTheApp->GetTopWindow() : nullptr))
            if (main->closeAfterModal_) {
                main->closeAfterModal_ = false;
                main->CallAfter([main] { main->Close(); });
            }
    };
}

// ---- start-up ----

void frmVelmora::Form_Load() {
    // 1. A main window made again while the program shuts down goes at once.
    if (Flags.AppClosing) {
        StartupAborted = true;
        Close();
        return;
    }
    StartupLock lock;
    try {
        // 2.
        UnloadAllowed = false;
        StartupAborted = false;
        Panels.ActivePanel = 0;
        FormLoading = Panels.FormLoading = true;
        Flags.StartupFirstLoad = false;
        GridAdjustPending = false;
        UpdateCheckTicks = 0;

        // 3. The marker, under the per-user lock until the hook listens.
        lock.Acquire();
        if (!winui::SetPropA(this, kInstanceMarker, 1)) {
            MsgBox("Initialization Failure", vbCritical, "Tabrelle");
            lock.Release();
            EndStartupEarly();
            return;
        }
        // 4. Another main window takes the command line: end without a trace.
        if (HandOffCommandLine(CommandLine)) {
            lock.Release();
            UnloadAllowed = true;
            EndStartupEarly();
            return;
        }
        // 5.
        frmSplash::Load();
        // 6.
        ssubtmr::AttachWindowMessage(handOffReceiver_.get(), winui::IdOf(this), startup::kWM_COPYDATA);
        lock.Release();
        Pump();

        // 7. The panel model: panel 0 on control index 0.
        Panels.MapArray.assign(1, 0);
        Panels.SinkArray.clear();
        Panels.SinkArray.push_back(std::make_shared<cSinkArrayClass>());
        Panels.SinkArray[0]->ElemNum = 0;
        Panels.NavigateParmsArray.assign(1, NavigateParms{});
        Settings.ImageClick_PageLinks.assign(1, "");
        Settings.ImageClick_ImageMM.assign(1, "");
        Settings.ImageSlideShowMM.assign(1, "");
        StartupWindows().EmptyImageDownloadArray();
        MainState.GridClickedPanel = 0;
        Panels.SinkArray[0]->ForceResize = true;
        Panels.JavaScriptClicked = false;

        // 8. The status bar's download animation.
        aviDownload->Open(shell::ProgramFolder() + "/download.gif");
        aviDownload->SetSize(formsupport::PxX(16 * winui::TwipsPerPixelX()),
                             formsupport::PxY(20 * winui::TwipsPerPixelY()));

        // 9.
        if (!StatusBarPicture) com::CreateObject("ImageControl.ImageControl", &StatusBarPicture);
        InitServiceIDs();
        MeasureTextMetrics();
        LastErrorMessage.clear();
        Panels.MaxFWBKLimit = 25;
        Pump();
        GetSetupValues();
        Panels.ReadyStateTimeOut = Settings.ReadyStateTimeOut;

        // 10.
        ProductCaption = startup::kProductCaption;
        Panels.MainWindowTitle = ProductCaption;

        // 11. The column and the splitter bar.
        DefaultLeftPanelWidth = Settings.LeftPanelWidth;
        pbLeftBox->SetSize(formsupport::PxX(DefaultLeftPanelWidth), pbLeftBox->GetSize().y);
        pbVSBar->SetSize(pbLeftBox->GetPosition().x + pbLeftBox->GetSize().x, pbVSBar->GetPosition().y,
                         winui::GetSystemMetrics(winui::SM_CXFRAME), pbVSBar->GetSize().y);
        pbVSBar->Refresh();

        // 12. The saved-URL menus are built at one of the next pumps.
        TimerHandleSavedURLs.SetEnabled(true);
        // 13.
        StatusBar1->Panel(2).Picture = pbPbar;
        StatusBar1->RefreshPanels();

        // 14. An engine older than version 5.
        if (Settings.IEMajorVersion < 5) {
            frmSplash::KillSplash();
            MsgBox("Tabrelle Requires Internet Explorer Version 5 or Greater.  Please Upgrade Internet Explorer by "
                   "going to http://packages.debian.org/bookworm/libwebkit2gtk-4.1-0.\r\n\r\nAdditional Errors or "
                   "problems may follow.\r\n\r\nIf Tabrelle successfully loads, you may goto \"Options|Windows "
                   "Update\" in the Tabrelle menu to update Internet Explorer.",
                   vbCritical, "Error!");
            EndStartupEarly();
            return;
        }

        // 15-18.
        Flags.MarkImagesMode = false;
        RestoreFormPosition(this, "APP");
        CheckToolbarMenuItemsFromSettings();
        Panel(Panels.ActivePanel).DocTitle.clear();
        HistoryFolderPath.clear();
        ResetCountdownText();
        UpdateCountdownCaption(Panels.ActivePanel);

        // 19. The check box takes the setting without its Click.
        ckShowThumbs->SetValue(Settings.ShowThumbs);
        Pump();
        // The panes take their places in the window first: the column's
        // first width is an eighth of the right pane as laid out, not of a
        // pane that has no size yet.
        LayoutMainWindow();
        bool relayout = true;
        ShowLeftBox(relayout);
        Pump();

        // 20.
        const bool loadSavedURLs =
            CBoolText(GetRegStr(kSetupKey, "LoadSavedURLSonStartup", HKEY_CURRENT_USER, true, "False"));
        MSFlexGrid1->SetSize(formsupport::PxX(DefaultLeftPanelWidth), MSFlexGrid1->GetSize().y);

        // 21.
        StartupWindows().EnumHotKeyArray(*this);
        Pump();
        SetupCoolbar();
        Pump();
        ResetFavoritesMenu();
        Pump();
        CoolBar1->RefreshBands();
        Pump();
        StatusBar1->RefreshPanels();
        Pump();
        StartupWindows().LoadFavoritesWindow();
        Pump(2);
        if (Settings.UseAutoCompleteinURL) AttachURLCompletion(tbURL);
        checkRegistryforAppEntry();
        LoadTypedURLs();
        LayoutStatusPanels();
        ShowRotationStatus();
        Flags.StartupFirstLoad = true;
        LayoutMainWindow();

        // 22.
        Show();
        // A window manager's close that comes while a modal question is open
        // is carried out once the question is answered (the window's own
        // handling would ignore it).
        winui::WatchCloseRequests(this, [self = wxWeakRef<frmVelmora>(this)] {
            if (self && Modals().open > 0) self->closeAfterModal_ = true;
        });
        Pump();

        // 23-26. Panel 0 on WebBrowser1(0).
        ComPtr<IDispatch> wb0 = PanelHost() ? PanelHost()->Browser(0) : nullptr;
        if (!wb0) RaiseError(91);
        lb::Put(wb0.get(), kHostInfoFlags, Variant(std::int32_t{0x4000}));
        if (PanelHost()) PanelHost()->SetBrowserWidth(0, PanelHost()->BrowserWidth(0) - 10);
        SetURLBoxText("Loading...");
        Pump(2);
        if (PanelHost()) PanelHost()->SetBrowserVisible(0, true);
        lb::Put(wb0.get(), kWBVisible, Variant(true));
        Pump(2);
        lb::Put(wb0.get(), kSuppressScriptErrors, Variant(Settings.DisableScriptDebugErrorMsg));
        lb::Put(wb0.get(), kTopLevelContainer, Variant(true));
        Panels.SinkArray[0]->SetBrowser(lb::Call(wb0.get(), kGetWebBrowser).asDispatch());
        NavigateWebBrowser(0, Variant("about:blank"), Variant(""), Variant(""), Variant(""), Variant(""));
        WaitForBrowserReady(0);
        AdjustGridWidth(1);
        Pump();
        lb::Call(wb0.get(), kActivateInPlace);
        Pump();
        Panels.SinkArray[0]->FixUPImageObj(true);
        Pump(3);
        lb::Put(wb0.get(), kRegisterAsBrowser, Variant(true));
        lb::Put(wb0.get(), kRegisterAsDropTarget, Variant(true));
        Refresh();

        // 27.
        FirstPageStep(loadSavedURLs);

        // 28-30.
        Show();
        Refresh();
        if (wxWindow* hk = HotKeyBarWindow()) CoolBar1->Model().Band("HotKeyList").MinHeight = formsupport::TwY(hk->GetSize().y);
        CoolBar1->RefreshBands();
        MSFlexGrid1->Show();
        // 31, 32.
        TimerFixAssociations.SetEnabled(true);
        frmSplash::KillSplash();
        // 33. The active panel's browser (panel 0 unless a hand-off took over).
        lb::Call(wb0.get(), kActivateInPlace);
        SetFocus();
        if (PanelHost() && static_cast<size_t>(Panels.ActivePanel) < Panels.MapArray.size())
            PanelHost()->FocusBrowser(Panels.MapArray[static_cast<size_t>(Panels.ActivePanel)]);
        // 34, 35.
        TimerStartupSetFocus.SetEnabled(true);
        FormLoading = Panels.FormLoading = false;
        GridAdjustPending = true;
        TimerAdjustGridWidth.SetEnabled(true);
        TimerUpdateCheck.SetEnabled(true);
        UnloadAllowed = true;
        update::SetUpdateHost(startupHosts_.get());

        // Hand-offs that came while panel 0 was not ready.
        if (!pendingHandOffs_.empty()) TimerHandOffs_Timer();

        // 36.
        if (CBoolText(GetRegStr(kDefaultsKey, "ShowTipsAtStartup", HKEY_CURRENT_USER, true, "True"))) LoadTips();
    } catch (...) {
        lock.Release();
        const formsupport::Trapped e = formsupport::Current();
        popUpMsgBox("Form_Load Module Error #: " + std::to_string(e.number) + "\r\n, " + e.description, true, false);
        // Closing stays possible: as an early exit (nothing saved) before the
        // settings were loaded, normally after.
        frmSplash::KillSplash();
        FormLoading = Panels.FormLoading = false;
        if (ProductCaption.empty()) StartupAborted = true;
        else UnloadAllowed = true;
        if (UnloadAllowed && !Panels.SinkArray.empty() && !pendingHandOffs_.empty()) TimerHandOffs.SetEnabled(true);
    }
}

void frmVelmora::FirstPageStep(bool loadSavedURLs) {
    const startup::FirstPage first =
        startup::DecideFirstPage(CommandLine, Settings.LoadHomePageOnStart, loadSavedURLs, SavedURLTag(0), Settings.URL);
    cSinkArrayClass& active = Panel(Panels.ActivePanel);
    switch (first.kind) {
        case startup::FirstPageKind::CommandLine:
            tabrelle::SetURLBoxText(Variant(CommandLine));
            active.LoadedURL = URLBoxText();
            SetRegStr(kDefaultsKey, "URL", URLBoxText(), HKEY_CURRENT_USER, true);
            active.reSetCounters();
            active.NavigateType = 99;
            active.NavigateJump = 0;
            NavigatePanel(Panels.ActivePanel, Variant(URLBoxText()), true, false, Variant(""));
            break;
        case startup::FirstPageKind::HomePage:
            GoHomePage();
            break;
        case startup::FirstPageKind::FirstSavedURL:
        case startup::FirstPageKind::URLSetting:
        case startup::FirstPageKind::Nothing:
            active.NavigateType = 99;
            active.NavigateJump = 0;
            if (first.reportEmptyFirst) popUpMsgBox(startup::kFirstSavedURLEmpty, true, false);
            if (first.kind != startup::FirstPageKind::Nothing)
                NavigatePanel(Panels.ActivePanel, Variant(first.url), true, false, Variant(""));
            else
                // Panel 0's blank page has been reported by now; nothing to
                // open keeps the box as start-up left it.
                SetURLBoxText("Loading...");
            break;
    }
    if (first.openSavedURLs) OpenSavedURLs(first.savedURLsIntervalMs, first.savedURLsFrom);
}

void frmVelmora::EndStartupEarly() {
    StartupAborted = true;
    FormLoading = Panels.FormLoading = false;
    if (frmSplash::Loaded()) frmSplash::KillSplash();
    Close();
}

void frmVelmora::ResetFavoritesMenu() {
    while (favMnuList.size() > 1) {
        mnuFavorites->Destroy(favMnuList.back());
        favMnuList.pop_back();
    }
    favMnuList[0]->SetItemLabel("Open Favorites");
    favMnuList[0]->Enable(true);
}

void frmVelmora::omuWindowsUpdate_Click() {
    try {
        // The navigation lets events run: the pass goes to the panel by its
        // identity and the address kept here, whatever happened meanwhile.
        const std::string url = "https://www.debian.org/security/";
        const std::uint64_t activeId = Panel(Panels.ActivePanel).Id();
        Panel(Panels.ActivePanel).LoadedURL = url;
        tabrelle::SetURLBoxText(Variant(url));
        FocusURLBox();
        NavigatePanel(Panels.ActivePanel, Variant(url), false, false, Variant(""));
        MainState.ProgramWindowAllowed = true;
        // Every road to the update page (menu, version warning) lets through
        // the windows of that panel only.
        if (FindPanelById(activeId) >= 0) menus::UpdatePagePass().Grant(activeId, url);
    } catch (...) {
        Report("omuWindowsUpdate_Click Module Error #: ");
    }
}

void frmVelmora::RaiseOpenModalDialogs() {
    for (wxDialog* d : Modals().dialogs)
        if (d && d->GetHandle()) d->Raise();
}

// ---- the hand-off receiver ----

std::int32_t frmVelmora::WindowProc(std::uintptr_t hwnd, std::uint32_t iMsg, std::uintptr_t, std::intptr_t lParam) {
    try {
        msgResponse_ = 0;
        if (hwnd != winui::IdOf(this)) return 0;
        if (iMsg != startup::kWM_COPYDATA) {
            popUpMsgBox(startup::UnknownMessageText(iMsg), true, false);
            return 0;
        }
        // From the close's first stop on, nothing is taken (the sender runs itself).
        if (Unloading || Flags.AppClosing) return 0;
        // The sender waits: copy what came, answer, and do the work at the next idle turn.
        const auto* cds = reinterpret_cast<const ssubtmr::COPYDATASTRUCT*>(lParam);
        std::vector<std::uint8_t> bytes;
        if (cds && cds->lpData && cds->cbData > 0) {
            const auto* p = static_cast<const std::uint8_t*>(cds->lpData);
            bytes.assign(p, p + cds->cbData);
        }
        const std::uintptr_t dwData = cds ? cds->dwData : 0;
        // Kept while start-up runs (panel 0 may not exist yet); otherwise the
        // next tick runs it, after any panel being made now.
        pendingHandOffs_.emplace_back(dwData, std::move(bytes));
        if (!FormLoading && !Panels.SinkArray.empty()) {
            // The next idle turn runs it; the timer retries while a panel is being made.
            TimerHandOffs.SetEnabled(true);
            CallAfter([this] { TimerHandOffs_Timer(); });
        }
    } catch (...) {
        Report("m_SubClass_WndMessage Module Error #: ");
    }
    return 0;
}

void frmVelmora::BringToFront() {
    if (IsIconized()) Iconize(false);
    Show();
    Pump();
    Raise();
    SetFocus();
    Pump();
    winui::SetTopMost(this, true);
    Pump();
    winui::SetTopMost(this, false);
}

void frmVelmora::TimerHandOffs_Timer() {
    if (Unloading || Flags.AppClosing) {
        TimerHandOffs.SetEnabled(false);
        pendingHandOffs_.clear();
        return;
    }
    // One at a time: making a panel lets events run, and another may arrive then.
    // Not inside another handler's wait either: the engine holds its posted
    // work until that wait returns, so the new panel's first page could not
    // finish loading and its wait would run to the time-out.
    if (FormLoading || handOffRunning_ || Flags.AddingWebBrowser || Panels.SinkArray.empty() || InsideNestedWait()) {
        TimerHandOffs.SetEnabled(true);
        return;
    }
    if (pendingHandOffs_.empty()) {
        TimerHandOffs.SetEnabled(false);
        return;
    }
    auto [dwData, bytes] = std::move(pendingHandOffs_.front());
    pendingHandOffs_.erase(pendingHandOffs_.begin());
    handOffRunning_ = true;
    RunHandOff(dwData, bytes);
    handOffRunning_ = false;
    TimerHandOffs.SetEnabled(!pendingHandOffs_.empty());
}

void frmVelmora::RunHandOff(std::uintptr_t dwData, const std::vector<std::uint8_t>& bytes) {
    if (Unloading || Flags.AppClosing) return;
    try {
        const startup::HandOff h =
            startup::DecodeHandOff(dwData, static_cast<std::uint32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
        if (h.action == startup::HandOffAction::BringToFront) {
            BringToFront();
            FocusActiveElement(Panels.ActivePanel);
            return;
        }
        bool added = true;
        std::int16_t panel = 0;
        if (h.action == startup::HandOffAction::OpenURL) {
            BringToFront();
            added = AddWebBrowser(panel, Variant(h.url), Variant(""), false);
        } else if (h.action == startup::HandOffAction::OpenBlank) {
            added = AddWebBrowser(panel, Variant("about:blank"), Variant(""), false);
        }
        if (!added) {
            const formsupport::Trapped e{0, ""};
            popUpMsgBox("Could Not Add New Browser Panel after receiving URL Message.\r\nError #:" +
                            std::to_string(e.number) + "\r\n" + e.description,
                        true, false);
        }
        if (IsIconized()) Iconize(false);
        Show();
    } catch (...) {
        Report("m_SubClass_WndMessage Module Error #: ");
    }
}

// ---- closing ----

void frmVelmora::fmuFileExit_Click() {
    try {
        Close();
    } catch (...) {
        Report("fmuFileExit_Click Module Error #: ");
    }
}

void frmVelmora::OnCloseWindow(wxCloseEvent& e) {
    int cancel = 0;
    startup::CloseState s;
    s.unloading = Unloading;
    s.modalDialogOpen = Modals().open > 0;
    s.slideShowRunning = Flags.SlideShowRunning;
    s.unloadAllowed = UnloadAllowed;
    s.startupAborted = StartupAborted;
    const startup::CloseDecision d = startup::DecideClose(s);
    if (d == startup::CloseDecision::Proceed && e.CanVeto() && InsideNestedWait()) {
        e.Veto();
        CloseWhenUnwound(this);
        return;
    }
    if (d == startup::CloseDecision::Defer) closeAfterModal_ = true;
    if (d == startup::CloseDecision::Ignore || d == startup::CloseDecision::Defer) cancel = 1;
    else Form_Unload(cancel);
    if (cancel && e.CanVeto()) {
        e.Veto();
        return;
    }
    // Deleted, and the program ended, at an idle turn; one must come even
    // when no other event follows (a close asked again from a timer).
    Destroy();
    wxWakeUpIdle();
}

void frmVelmora::Form_Unload(int& cancel) {
    // 1. A slide show ends first; the window stays.
    if (Flags.SlideShowRunning) {
        try {
            StartupWindows().EndSlideShow(*this);
            cancel = 1;
            return;
        } catch (...) {
            // A show that cannot be ended does not hold the program open:
            // the close goes on and saves as any other.
            const TrappedError e = CurrentError();
            popUpMsgBox("Form_Unload Module Error #: " + std::to_string(e.number) + "\r\n" + e.description, true,
                        true);
            Flags.SlideShowRunning = false;
        }
    }
    // 2, 3.
    TimerFixAssociations.SetEnabled(false);
    if (!UnloadAllowed && !StartupAborted) {
        cancel = 1;
        return;
    }
    Unloading = true;
    // 4-6: every panel stopped and blanked, then the shutting-down state.
    Flags.AbortLoops = true;
    auto trapped = [](const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
        }
    };
    for (std::int16_t p = 0; p <= PanelUBound(); ++p) {
        trapped([&] {
            if (ComPtr<IDispatch> wb = PanelBrowser(p)) lb::Call(wb.get(), kStop);
        });
        trapped([&] { Panel(p).Dying = true; });
        Pump();
        trapped([&] {
            NavigateWebBrowser(Panels.MapArray.at(static_cast<size_t>(p)), Variant("about:blank"), Variant(""),
                               Variant(""), Variant(""), Variant(""));
        });
        Pump(3);
    }
    Pump(3);
    Flags.AppClosing = true;
    Pump(6);
    // 7. Nothing is saved or released after an early start-up exit.
    if (StartupAborted) {
        winui::RemovePropA(this, kInstanceMarker);
        return;
    }
    ReleaseStage();
}

void frmVelmora::ReleaseStage() {
    auto step = [](const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
        }
    };
    step([&] { winui::RemovePropA(this, kInstanceMarker); });
    step([&] { ssubtmr::DetachWindowMessage(handOffReceiver_.get(), winui::IdOf(this), startup::kWM_COPYDATA); });
    step([&] { UnloadTips(); });
    step([&] { ReleaseWiper(); });
    step([&] { StartupWindows().ReleaseMailAndClock(*this); });
    step([&] { DisablePanelControls(); });
    step([&] {
        if (auto* fav = favorites::FavTView()) fav->Fill().Timer2->SetEnabled(true);
    });
    step([&] {
        for (winui::FormTimer* t : {&TimerHandOffs, &TimerAdjustAVI, &TimerStartupSetFocus, &TimerAdjustGridWidth, &TimerUpdateCheck,
                                    &TimerHandleSavedURLs, &TimerFixAssociations, &TimerIndicator, &TimerLoadSavedURLs,
                                    &TimerResize, &TimerRotatePanels, &TimerInfoIconBlinker, &TimerCloseAllPanels})
            t->SetEnabled(false);
        StartupWindows().DisableOtherTimers(*this);
    });
    Pump(2);
    step([&] { SaveSetupValues(); });
    Pump();
    step([&] { SaveFormPosition(this, "APP"); });
    step([&] { ClosePanelsOnExit(); });
    step([&] { ReleaseSinkArray(); });
    Pump();
    step([&] { StartupWindows().EmptyImageDownloadArray(); });
    step([&] {
        PanelSplitter.reset();
        StatusBarPicture = nullptr;
        ReleaseCloseButtonPictures();
    });
    step([&] { UnloadOtherWindows(); });
    Pump(2);
    step([] { wininet::FlushHistoryIndex(); });
    step([] { shell::CloseHelp(); });
    step([] { update::SetUpdateHost(nullptr); });
}

void frmVelmora::UnloadOtherWindows() {
    auto step = [](const std::function<void()>& fn) {
        try {
            fn();
        } catch (...) {
        }
    };
    step([] { UnloadAlarmDialog(); });
    step([this] { StartupWindows().UnloadDialogs(*this); });
    step([] { transfers::UnloadGetInfoProgress(); });
    step([] { frmSplash::KillSplash(); });
    step([] { UnloadLogin(); });
    step([] { transfers::UnloadImageDownload(); });
    step([] { UnloadSpecialFolders(); });
    step([] { hotkeys::frmHotKey::UnloadIfLoaded(); });
    step([] { hotkeys::frmDisplayHotKeys::UnloadIfLoaded(); });
    step([] {
        if (auto* f = update::frmVersionUpdate::Loaded()) f->CancelButton_Click();
    });
    step([] { frmStopLoad::Unload(); });
    step([] { favorites::UnloadFavTView(); });
    step([] { frmIE55::Unload(); });
    // Whatever else of ours is still open goes with the main window.
    step([this] {
        for (wxWindow* w : wxTopLevelWindows)
            if (w != this && !w->IsBeingDeleted()) w->Destroy();
    });
}

// ---- the follow-up timers ----

void frmVelmora::TimerStartupSetFocus_Timer() {
    try {
        TimerStartupSetFocus.SetEnabled(false);
        // The active panel's browser: after a hand-off, element 0 is hidden.
        if (PanelHost() && static_cast<size_t>(Panels.ActivePanel) < Panels.MapArray.size())
            PanelHost()->FocusBrowser(Panels.MapArray[static_cast<size_t>(Panels.ActivePanel)]);
    } catch (...) {
        Report("TimerStartupSetFocus_Timer Module Error #: ");
    }
}

void frmVelmora::TimerFixAssociations_Timer() {
    try {
        TimerFixAssociations.SetEnabled(false);
        if (Flags.AppClosing || !Settings.CheckAssoc) return;
        const startup::AssocLimit limit =
            startup::ReadAssocLimit(GetRegStr(kSetupKey, "LDBC_Limit", HKEY_CURRENT_USER, true, "1"));
        if (limit.writeBack) SetRegStr(kSetupKey, "LDBC_Limit", "1", HKEY_CURRENT_USER, true);
        const double last = SafeDateFromString(GetRegStr(kSetupKey, "LDBC", HKEY_CURRENT_USER, true, "0"));
        const double now = SafeDateFromString(DateTimeText());
        if (Flags.AppClosing) return;
        if (startup::MinutesBetween(last, now) <= limit.minutes) return;
        if (!AddHtmlFileVerb(true)) {
            if (MsgBox(startup::kAssocQuestion, vbYesNo, startup::kAssocQuestionTitle) == vbYes) {
                AddHtmlFileVerb(false);
                DisableIEAssociationCheck();
                // Claimed only when the desktop agrees (a failure was reported).
                if (shell::IsDefaultBrowser()) MsgBox(startup::kAssocDone, vbOKOnly, "Tabrelle");
            }
        } else {
            DisableIEAssociationCheck();
        }
        SetRegStr(kSetupKey, "LDBC", DateTimeText(), HKEY_CURRENT_USER, true);
    } catch (...) {
        const formsupport::Trapped e = formsupport::Current();
        popUpMsgBox("Fix Associations Timer Module Error #: " + std::to_string(e.number) + "\r\n, " + e.description,
                    true, false);
    }
}

void frmVelmora::TimerUpdateCheck_Timer() {
    try {
        const bool show = UpdateCheckTicks >= 120 &&
                          CBoolText(GetRegStr(kSetupKey, "Show_IE55Warning", HKEY_CURRENT_USER, true, "True"));
        const startup::UpdateTick t =
            startup::StepUpdateCheck(UpdateCheckTicks, Settings.IEMajorVersion, Settings.IEMinorVersion, show);
        UpdateCheckTicks = t.ticks;
        if (!t.done) return;
        TimerUpdateCheck.SetEnabled(false);
        if (t.showVersionWarning) frmIE55::Load(*startupHosts_);
        if (!update::frmVersionUpdate::Loaded()) update::TimedUpdateCheck();
    } catch (...) {
        Report("TimerUpdateCheck_Timer Module Error #: ");
    }
}

}  // namespace tabrelle
