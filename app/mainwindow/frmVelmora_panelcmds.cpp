// Per-panel timers and the commands that work on panels: the nine timer
// arrays' ticks, rotation, close-all, the interval prompts, auto-loading
// from the File menu, the panel list's right-click menu, View > Web Panel
// and the page image.
#include <wx/app.h>
#include <wx/menu.h>

#include <glib.h>

#include <filesystem>

#include "app/dialogs/jpegquality/frmJPGComp.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/foundation/utilities.h"
#include "app/mainwindow/form_support.h"
#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/mainwindow/panelcommand_rules.h"
#include "app/mainwindow/paneltick.h"
#include "app/mainwindow/panelwork_calls.h"
#include "app/foundation/stringtable.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/winui/prompter.h"
#include "platform/winui/pump.h"
#include "shared/modRegFunctions.h"
#include "shared/reghelpers_error.h"

namespace tabrelle {

using namespace formsupport;
namespace lb = latebound;

namespace {

// The panel's work for one tick of its timer.
void RunTickWork(PanelTimer t, cSinkArrayClass& p) {
    // The first five timers each have a panel method of their own. The last four share one helper,
    // which gets the timer as well so that it can tell them apart.
    switch (t) {
        case PanelTimer::PageFinished: p.PageFinishedLoading(); break;
        case PanelTimer::PageTimeout: p.Timer_PageTimeOut(); break;
        case PanelTimer::SingleMode: p.Timer_SingleMode(); break;
        case PanelTimer::UpdateSinkArray: p.Timer_UpdateSinkArray(); break;
        case PanelTimer::ResetUserClicked: p.Timer_ResetUserClicked(); break;
        case PanelTimer::ProgressUpdate:
        case PanelTimer::DrawThumb:
        case PanelTimer::ClearPBar:
        case PanelTimer::EnumLinks: RunThumbAndLinkTickWork(t, p); break;
    }
}

// Builds the number and text of the exception being handled. Current() takes no argument, so call
// this only from inside a catch block, as the callers here do.
std::string Describe() {
    const Trapped e = Current();
    return std::to_string(e.number) + "\r\n" + e.description;
}

}  // namespace

// Runs once the frame's File, Edit and View menus exist, because it appends to them directly. Each
// item is created before it is attached to a command, since the attachment needs the item or its
// id.
void frmVelmora::BuildPanelCommands() {
    fmuFileStart = mnuFile->Append(wxID_ANY, "Start Auto-Loading Active Web Page");
    fmuFileStop = mnuFile->Append(wxID_ANY, "Stop Auto-Loading Active Web Page");
    fmuFileStop->Enable(false);
    AddCommand("fmuFileStart", fmuFileStart, [this] { fmuFileStart_Click(); });
    AddCommand("fmuFileStop", fmuFileStop, [this] { fmuFileStop_Click(); });
    RegisterMenuItem("fmuFileStart", fmuFileStart);
    RegisterMenuItem("fmuFileStop", fmuFileStop);

    emuAutoLoadingTimerValue = mnuEdit->Append(wxID_ANY, "Set Auto-Loading Timer Value");
    emuRotationTimerValue = mnuEdit->Append(wxID_ANY, "Set Web Panel Rotation Timer Value");
    AddCommand("emuAutoLoadingTimerValue", emuAutoLoadingTimerValue, [this] { emuAutoLoadingTimerValue_Click(); });
    AddCommand("emuRotationTimerValue", emuRotationTimerValue, [this] { emuRotationTimerValue_Click(); });
    RegisterMenuItem("emuAutoLoadingTimerValue", emuAutoLoadingTimerValue);
    RegisterMenuItem("emuRotationTimerValue", emuRotationTimerValue);

    vmuViewWebPanelMenu = new wxMenu;
    // AppendSubMenu hands the submenu to the View menu, which owns it from here on. The stored
    // pointer serves to add, relabel and remove entries later.
    vmuViewWebPanel = mnuView->AppendSubMenu(vmuViewWebPanelMenu, "Web Panel");
    vmuViewWebPanel->Enable(false);
    Commands.AttachItem("vmuViewWebPanel", vmuViewWebPanel->GetId());
    RegisterMenuItem("vmuViewWebPanel", vmuViewWebPanel);
    // Bound without an id, so the handler sees menu events of the whole frame and has to let go of
    // those that are not panel entries.
    Bind(wxEVT_MENU, &frmVelmora::OnPanelMenu, this);
    // Entry 0 exists from the start with an empty caption, so the entry list lines up with panel
    // numbers beginning at 0.
    AddViewWebPanelEntry("");

    mnuLPRC = new wxMenu;
    mnuLPRC_Refresh = mnuLPRC->Append(wxID_ANY, "Refresh This Panel");
    mnuLPRC_SaveImage = mnuLPRC->Append(wxID_ANY, "Save Image of Page");
    mnuLPRC->AppendSeparator();  // line8
    mnuLPRC_Delete = mnuLPRC->Append(wxID_ANY, "Close This Browser Panel");
    mnuLPRC->AppendSeparator();  // line9
    mnuLPRC_NewBlank = mnuLPRC->Append(wxID_ANY, "Open New Blank Browser Panel");
    mnuLPRC->AppendSeparator();  // line10
    mnuLPRC_StartAutoLoading = mnuLPRC->Append(wxID_ANY, "Start Autoloading this Panel");
    mnuLPRC_SetAutoLoadTimer = mnuLPRC->Append(wxID_ANY, "Set Autoloading Timer for this Panel");
    mnuLPRC_StartAutoLoading->Enable(false);
    AddCommand("mnuLPRC_Refresh", mnuLPRC_Refresh, [this] { mnuLPRC_Refresh_Click(); });
    AddCommand("mnuLPRC_SaveImage", mnuLPRC_SaveImage, [this] { mnuLPRC_SaveImage_Click(); });
    AddCommand("mnuLPRC_Delete", mnuLPRC_Delete, [this] { mnuLPRC_Delete_Click(); });
    AddCommand("mnuLPRC_NewBlank", mnuLPRC_NewBlank, [this] { mnuLPRC_NewBlank_Click(); });
    AddCommand("mnuLPRC_StartAutoLoading", mnuLPRC_StartAutoLoading, [this] { mnuLPRC_StartAutoLoading_Click(); });
    // An item without a handler of its own.
    Commands.AttachItem("mnuLPRC_SetAutoLoadTimer", mnuLPRC_SetAutoLoadTimer->GetId());

    // The interval spaces the steps of closing all panels: one step per tick, 150 ms after the
    // timer was last enabled. The timer is not started here; the button's click does that.
    TimerCloseAllPanels.SetInterval(150);
    TimerCloseAllPanels.OnTimer = [this] { TimerCloseAllPanels_Timer(); };
    cbCloseAllPanels.OnClick = [this] { cbCloseAllPanels_Click(); };

    RegisterSingleTimer("TimerRotatePanels", &TimerRotatePanels);
    RegisterSingleTimer("TimerResize", &TimerResize);
    RegisterSingleTimer("TimerAdjustGridWidth", &TimerAdjustGridWidth);
    RegisterSingleTimer("TimerAdjustAVI", &TimerAdjustAVI);
    RegisterSingleTimer("TimerIndicator", &TimerIndicator);
    RegisterSingleTimer("TimerInfoIconBlinker", &TimerInfoIconBlinker);
    RegisterSingleTimer("TimerCloseAllPanels", &TimerCloseAllPanels);
}

// ---- View > Web Panel ----

void frmVelmora::AddViewWebPanelEntry(const std::string& caption) {
    // A menu item needs a label: an empty caption shows as a blank.
    wxMenuItem* item = vmuViewWebPanelMenu->Append(wxID_ANY, caption.empty() ? " " : wxString::FromUTF8(caption));
    // The two vectors run in parallel and their index is the panel number, so every change must
    // touch both. The caption is kept as given, which means an empty one stays empty here although
    // the menu shows a blank.
    vmuViewWebPanelList.push_back(item);
    vmuViewWebPanelCaptions.push_back(caption);
}

// Finds the clicked entry by its menu id and not by a stored index, because removing an entry
// shifts the later ones down. After entry 1 is removed, the item that was entry 2 is found at
// index 1, which is then its panel.
void frmVelmora::OnPanelMenu(wxCommandEvent& e) {
    // An entry of View > Web Panel: its index now is its panel.
    for (size_t i = 0; i < vmuViewWebPanelList.size(); ++i)
        if (vmuViewWebPanelList[i]->GetId() == e.GetId()) {
            // Selecting a panel lets events run, and these may change the list being walked, so
            // the loop must end right after this call.
            vmuViewWebPanelList_Click(static_cast<int>(i));
            return;
        }
    // Not a panel entry: Skip passes the event on, and without it other menu handlers further
    // along would not get it.
    e.Skip();
}

// An index outside the list throws std::out_of_range. A negative one does too, since the cast
// turns it into a huge value.
void frmVelmora::SetViewWebPanelEntryCaption(int index, const std::string& caption) {
    vmuViewWebPanelCaptions.at(static_cast<size_t>(index)) = caption;
    vmuViewWebPanelList.at(static_cast<size_t>(index))
        ->SetItemLabel(caption.empty() ? " " : wxString::FromUTF8(caption));
}

void frmVelmora::RemoveViewWebPanelEntry(int index) {
    // This checked access must come before the erases, whose iterator arithmetic checks nothing.
    // It also keeps hold of the item, which is still needed after its list slot is gone.
    wxMenuItem* item = vmuViewWebPanelList.at(static_cast<size_t>(index));
    vmuViewWebPanelList.erase(vmuViewWebPanelList.begin() + index);
    vmuViewWebPanelCaptions.erase(vmuViewWebPanelCaptions.begin() + index);
    // Destroy takes the item out of the menu and deletes it, so the pointer is dead afterwards. By
    // then the list no longer holds it.
    vmuViewWebPanelMenu->Destroy(item);
}

void frmVelmora::vmuViewWebPanelList_Click(int index) {
    // Choosing the panel already shown does nothing. The range test keeps Panel(index) below from
    // being called with a number that has no panel.
    if (index == Panels.ActivePanel || index < 0 || index > PanelUBound()) return;
    // Selecting lets events run: the panel is found again by its identity,
    // and a panel closed meanwhile gets no outline.
    const std::uint64_t id = Panel(index).Id();
    SelectPanel(static_cast<std::int16_t>(index));
    // A negative result means the panel was closed while the selection ran. Otherwise the number
    // may differ from index, if a lower panel went away.
    const std::int16_t now = FindPanelById(id);
    if (now >= 0) Panel(now).ThumbOutline(255, true, -1);
}

// ---- the nine per-panel timer arrays ----

void frmVelmora::PanelTimer_Timer(PanelTimer timer, std::int16_t controlIndex) {
    try {
        // PanelTickWork, when set, replaces RunTickWork for every timer. The explicit conversion
        // gives both arms of the conditional the same type. The closing flag goes along so that
        // the tick rules can take a shutdown into account.
        RunPanelTick(PanelHostImpl(), timer, controlIndex, Flags.AppClosing,
                     PanelTickWork ? PanelTickWork : PanelTickWorkFn(RunTickWork));
    } catch (...) {
        // All nine timers share this handler, so the message takes its name from the rule of the
        // timer that failed.
        popUpMsgBox(std::string(commands::PanelTickRule(timer).errorName) + " Module Error #: " + Describe(), true,
                    false);
    }
}

// ---- rotation ----

void frmVelmora::TimerRotatePanels_Timer() {
    try {
        // Ticks that find a countdown above zero only lower it and refresh the caption; the tick
        // that finds zero moves on. With MultiModeTimer at 10, ten ticks bring 10 down to 0 and
        // the eleventh changes the panel.
        if (MainState.RotationCountdown > 0) {
            --MainState.RotationCountdown;
            UpdateCountdownCaption(Panels.ActivePanel);
            return;
        }
        // Off while the panel changes: selecting lets events run, and a tick arriving then would
        // start a second rotation inside this one. An exception skips the restart below, so
        // rotation then stays off.
        TimerRotatePanels.SetEnabled(false);
        const std::int16_t next = commands::NextRotationPanel(Panels.ActivePanel, PanelUBound());
        SelectPanel(next);
        auto& m = MSFlexGrid1->Model();
        // Grid rows stand for panels, but the grid may hold fewer rows than there are panels, so
        // the row is checked before it becomes current.
        if (next < m.Rows()) m.SetCurrentCell(next, 0);
        ShowActivePanelRow();
        // Checked again after the selection, because panels may have been closed while it ran and
        // next may no longer exist.
        if (next <= PanelUBound()) {
            // The countdown caption leaves the title alone while the panels
            // rotate (an auto-loading panel's carries its countdown): the
            // title names the panel now shown.
            const cSinkArrayClass& shown = Panel(next);
            // The title is set only if the selection really took hold and the panel is not
            // auto-loading. A DocTitle of "News" with a main title of "App" gives "News   : App";
            // an empty DocTitle gives just "App".
            if (next == Panels.ActivePanel && !shown.AutoLoading)
                SetTitle(wxString::FromUTF8(shown.DocTitle.empty() ? Panels.MainWindowTitle
                                                                   : shown.DocTitle + "   : " + Panels.MainWindowTitle));
            Panel(next).ThumbOutline(255, true, -1);
        }
        // Reloaded from the setting on each change of panel, before the timer restarts, so the
        // next round uses the interval then in force.
        MainState.RotationCountdown = Settings.MultiModeTimer;
        TimerRotatePanels.SetEnabled(true);
    } catch (...) {
        const Trapped e = Current();
        popUpMsgBox("Error in RotatePanel Timer Module\r\nError #: " + std::to_string(e.number) + "\r\n, " +
                        e.description,
                    true, false);
    }
}

// ---- close all panels ----

void frmVelmora::cbCloseAllPanels_Click() {
    // Only prepares the closing: panel 0, the one that remains at the end, is selected and given
    // focus, with events pumped after each step. The deleting itself is left to the timer's ticks,
    // so this click returns before the first panel goes.
    try {
        SetFocus();
        SelectPanel(0);
        winui::DoEvents();
        FocusActiveElement(0);
        winui::DoEvents();
        TimerCloseAllPanels.SetEnabled(true);
    } catch (...) {
        Report("cbCloseAllPanels Module Error #: ");
    }
}

void frmVelmora::TimerCloseAllPanels_Timer() {
    try {
        // Each tick is a single shot. The timer goes off first because the event pumping below
        // could otherwise deliver another tick while a deletion is under way.
        TimerCloseAllPanels.SetEnabled(false);
        // Decided afresh from the current upper bound on every tick, so panels opened or closed
        // between ticks are taken into account.
        const commands::CloseAllStep s = commands::DecideCloseAllStep(PanelUBound());
        if (s.finished) {
            // The last step deletes nothing: it puts focus, address box and grid width in line
            // with panel 0. Returning here leaves the timer off, which ends the sequence.
            FocusActiveElement(0);
            tabrelle::SetURLBoxText(Variant(Panel(0).LoadedURL));
            winui::DoEvents();
            AdjustGridWidth(0);
            return;
        }
        // One panel per tick. The step also says whether the grid is laid out again, so that this
        // need not happen for each deletion.
        DeleteBrowser(s.deletePanel, true, s.relayoutGrid, false, true);
        winui::DoEvents();
        winui::DoEvents();
        // Reached only after a deletion, so another tick follows until a step reports that it is
        // finished.
        TimerCloseAllPanels.SetEnabled(true);
    } catch (...) {
        Report("TimerCloseAllPanels_Timer Module Error #: ");
    }
}

// ---- interval prompts ----

namespace {
// Serves both interval commands; kind picks the prompt, the setting, the registry value and
// whether the panels' own timers restart. Exceptions are left to the two callers, which show them.
void AskInterval(commands::IntervalKind kind) {
    using commands::IntervalAnswer;
    const commands::IntervalPrompt p = commands::IntervalPromptFor(kind);
    const bool autoLoading = kind == commands::IntervalKind::AutoLoading;
    // A reference to the live setting, not a copy: the assignment further down changes the setting
    // itself.
    std::int16_t& value = autoLoading ? Settings.SingleModeTimer : Settings.MultiModeTimer;
    std::string answer;
    // The box opens with the present interval in it. Cancel is turned into an empty answer, so
    // DecideInterval treats cancelling and clearing the box alike.
    if (!winui::InputBox(commands::IntervalPromptText(kind), p.title, FormatMinSec(value), answer)) answer.clear();
    const IntervalAnswer a = commands::DecideInterval(kind, answer);
    const std::string errorTitle = StringTableText(148);
    // Every outcome but Accept returns from here, so a rejected answer leaves the setting, the
    // countdown and the registry as they were.
    switch (a.outcome) {
        case IntervalAnswer::Outcome::Silent: return;
        case IntervalAnswer::Outcome::Invalid:
            winui::MsgBox(commands::kInvalidValue, winui::vbInformation, errorTitle);
            return;
        case IntervalAnswer::Outcome::Refused: winui::MsgBox(p.refusal, winui::vbCritical, errorTitle); return;
        case IntervalAnswer::Outcome::TooLarge:
            winui::MsgBox(commands::kTooLarge, winui::vbInformation, errorTitle);
            return;
        case IntervalAnswer::Outcome::OtherError:
            winui::MsgBox(a.errorText, winui::vbInformation, errorTitle);
            return;
        case IntervalAnswer::Outcome::Accept: break;
    }
    // Only a warning: the short interval is still accepted and stored below.
    if (a.warn) winui::MsgBox(commands::kTooFast, winui::vbInformation, "Warning");
    // Set before the countdown text and caption are refreshed, so that anything they read from the
    // setting is the new interval.
    value = a.seconds;
    ResetCountdownText();
    UpdateCountdownCaption(Panels.ActivePanel);
    // Stored as a plain number of seconds, not in the form the prompt shows: 90 seconds is written
    // as "90".
    SetRegStr(kDefaultsKey, autoLoading ? "SingleModeTimer" : "MultiModeTimer", std::to_string(a.seconds),
              HKEY_CURRENT_USER, false);
    // Auto-loading counts separately in each panel, so each one's second timer is reset.
    // PanelUBound() is the last valid index, hence the <=.
    if (autoLoading)
        for (std::int16_t i = 0; i <= PanelUBound(); ++i) Panel(i).ResetSecondTimer();
}
}  // namespace

void frmVelmora::emuAutoLoadingTimerValue_Click() {
    try {
        AskInterval(commands::IntervalKind::AutoLoading);
    } catch (...) {
        const Trapped e = Current();
        winui::MsgBox("Error: " + std::to_string(e.number) + " " + e.description, winui::vbInformation,
                      StringTableText(148));
    }
}

void frmVelmora::emuRotationTimerValue_Click() {
    try {
        AskInterval(commands::IntervalKind::Rotation);
    } catch (...) {
        const Trapped e = Current();
        winui::MsgBox("Error: " + std::to_string(e.number) + " " + e.description, winui::vbInformation,
                      StringTableText(148));
    }
}

// ---- File menu auto-loading ----

void frmVelmora::fmuFileStart_Click() {
    try {
        // Works on the panel active at the moment of the click, whereas the right-click menu's
        // command starts the panel its menu was opened for.
        StartAutoLoading(Panels.ActivePanel);
    } catch (...) {
        Report("fmufileStart_Click Module Error #: ");
    }
}

void frmVelmora::fmuFileStop_Click() {
    try {
        StopAutoLoading(Panels.ActivePanel);
    } catch (...) {
        Report("fmuFileStop_Click Module Error #: ");
    }
}

// ---- the panel list's right-click menu ----
// Each command works on the panel the menu was opened for, found again by
// its state object; a panel gone meanwhile gets nothing.

void frmVelmora::mnuLPRC_Refresh_Click() {
    try {
        std::int16_t p = FindPanelById(LeftPaneMenuPanelId);
        // The id outlives changes of panel numbers, so a command never lands on a panel that
        // merely moved into the old number. A negative result means the panel is gone.
        if (p < 0) return;
        ReloadPanel(p);
    } catch (...) {
        Report("mnuLPRC_Refresh_Click Module Error #: ");
    }
}

void frmVelmora::mnuLPRC_Delete_Click() {
    try {
        const std::int16_t p = FindPanelById(LeftPaneMenuPanelId);
        if (p < 0) return;
        // The grid is laid out again at once, since this is a single deletion. Closing all panels
        // leaves that to its step and passes false for the fourth argument.
        DeleteBrowser(p, true, true, true, true);
    } catch (...) {
        Report("mnuLPRC_Delete_Click Module Error #: ");
    }
}

void frmVelmora::mnuLPRC_NewBlank_Click() {
    try {
        std::int16_t n = -1;
        // A false result is reported here, while an exception goes to the handler below; the two
        // failures show different messages.
        if (!AddWebBrowser(n, Variant("about:blank"), Variant(""), false))
            popUpMsgBox("Could Not Add New Blank WebBrowser Panel in Left Panel Menu.", true, false);
    } catch (...) {
        Report("mnuLPRC_NewBlank_Click Module Error #: ");
    }
}

void frmVelmora::mnuLPRC_StartAutoLoading_Click() {
    try {
        const std::int16_t p = FindPanelById(LeftPaneMenuPanelId);
        if (p < 0) return;
        StartAutoLoading(p);
    } catch (...) {
        Report("mnuLPRC_StartAutoLoading_Click Module Error #: ");
    }
}

void frmVelmora::mnuLPRC_SaveImage_Click() {
    try {
        // Copied at the start, because the dialogs let events run and another right-click could
        // change the member before the image is saved.
        const std::uint64_t id = LeftPaneMenuPanelId;
        std::int16_t p = FindPanelById(id);
        if (p < 0) return;
        winui::SaveFileRequest req;
        req.title = "File Save Location for Image of Web Page";
        req.overwritePrompt = true;
        req.folder = GetRegStr(kDefaultsKey, "LastWebImageSave", HKEY_CURRENT_USER, true, "");
        // With no stored folder the dialog opens in the system's temporary directory.
        if (req.folder.empty()) req.folder = g_get_tmp_dir();
        std::int16_t type =
            commands::StoredImageType(GetRegStr(kDefaultsKey, "LastWebImageType", HKEY_CURRENT_USER, true, "5"));
        // Stays empty when the panel has no browser or the browser no document; the file name is
        // then made from an empty domain.
        std::string domain;
        if (ComPtr<IDispatch> b = PanelBrowser(p)) {
            ComPtr<IDispatch> doc = lb::Invoke(b.get(), browserhost::id::Document,
                                               DISPATCH_PROPERTYGET | DISPATCH_METHOD)
                                        .asDispatch();
            if (doc) domain = lb::GetNamed(doc.get(), "domain").asString();
        }
        req.fileName = commands::ImageFileNameFromDomain(domain);
        req.defaultExtension = "jpg";
        req.filter = commands::kImageFilter;
        req.filterIndex = type;
        // Cancel ends the command without a word.
        if (!winui::Prompter().SaveFile(req)) return;
        // The dialog's filter index counts from 1 and doubles as the image type. Anything outside
        // 1 to 6 becomes 5, so 3 stays 3 while 0 turns into 5.
        type = static_cast<std::int16_t>(req.filterIndex >= 1 && req.filterIndex <= 6 ? req.filterIndex : 5);
        // Type 5 is the JPEG choice and the only one that asks for a quality; the others pass 100
        // along.
        std::int16_t quality = 100;
        if (type == 5) {
            const std::int16_t start = commands::StoredQuality(
                GetRegStr(kDefaultsKey, "WebImageSaveQualityValue", HKEY_CURRENT_USER, true, "100"));
            cGetJPGCompValue prompt;
            const std::int16_t answer = prompt.GetValueFromUser(start);
            // -99 is the prompt's answer for no choice. It ends the command before the quality is
            // stored or a file is written.
            if (answer == -99) return;
            // Stored before the image is saved, so the chosen quality is remembered even if the
            // saving fails, unlike the folder and type.
            SetRegStr(kDefaultsKey, "WebImageSaveQualityValue", std::to_string(answer), HKEY_CURRENT_USER, false);
            quality = answer;
        }
        // The dialogs let events run: the panel is found again.
        p = FindPanelById(id);
        if (p < 0) return;
        const std::string fileName = req.fileName;
        SavePageImage(Panel(p), fileName, type, quality);
        // Only a written file moves the stored folder and type.
        std::error_code ec;
        if (!std::filesystem::exists(fileName, ec)) return;
        // Only the folder is kept, as the start for the next save: "C:\Pics\a.jpg" stores
        // "C:\Pics".
        SetRegStr(kDefaultsKey, "LastWebImageSave", std::filesystem::path(fileName).parent_path().string(),
                  HKEY_CURRENT_USER, false);
        SetRegStr(kDefaultsKey, "LastWebImageType", std::to_string(type), HKEY_CURRENT_USER, false);
    } catch (...) {
        popUpMsgBox("Error # " + Describe(), true, false);
    }
}

}  // namespace tabrelle
