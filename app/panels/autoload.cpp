// Auto-loading: a panel's reload countdown, and the texts, labels and
// locked controls that auto-loading and rotation show.
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/foundation/utilities.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"

namespace tabrelle {

namespace lb = latebound;

namespace {
constexpr const char* kCrLf = "\r\n";
// Numbers by which the browser's members are called late bound. They must agree with the control's
// own, as the compiler cannot check them.
constexpr DISPID kLocationURL = 3;
constexpr DISPID kDocument = 18;
constexpr DISPID kNavigate2 = 25;
constexpr DISPID kStop = 33;
// navNoHistory + navNoReadFromCache + navNoWriteToCache
constexpr std::int32_t kReloadFlags = 14;

// Asks with both flags, so a member answers whether the control offers it as a property or as a
// method.
Variant Read(IDispatch* element, DISPID id) {
    return lb::Invoke(element, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD);
}

// Timers belong to controls, which are numbered apart from panels; the map translates. A panel
// outside the map raises the subscript error instead of reading past the array, and the timer
// methods report it.
std::int16_t ControlIndexOf(std::int16_t panel) {
    if (panel < 0 || static_cast<std::size_t>(panel) >= Panels.MapArray.size()) RaiseError(kErrSubscript);
    return Panels.MapArray[static_cast<std::size_t>(panel)];
}

// Panels count from 0 and the text from 1: active panel 0 with an upper bound of 3 reads "1 of 4".
std::string PanelOfText() {
    return std::to_string(Panels.ActivePanel + 1) + " of " + std::to_string(PanelUBound() + 1);
}
}  // namespace

// ---- the panel's countdown ----

void cSinkArrayClass::ResetSecondTimer() {
    try {
        // The panel takes copies of the settings. A later change to them does not reach these
        // fields until this method runs again.
        SecondTimer = Settings.SingleModeTimer;
        // SecondTimer is counted down, while this keeps the full length for refilling it after a
        // reload.
        ReloadInterval = Settings.SingleModeTimer;
        SizeChangeThreshold = Settings.SizeChangeThreshold;
        TextSizeChangeOnly = Settings.TextSizeChangeOnly;
        ChangeMode = TextSizeChangeOnly ? ", Mode: Text Only" : ", Mode: Complete";
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ResetSecondTimer Module");
    }
}

void cSinkArrayClass::FireTimerSingleMode() {
    try {
        BlitSmallClock(true);
        // Set before the timer is enabled, because the caption shows the countdown only while this
        // flag is true.
        AutoLoading = true;
        IPanelHost* host = PanelHost();
        if (!host) RaiseError(91);
        host->SetTimerEnabled(ControlIndexOf(ElemNum), PanelTimer::SingleMode, true);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass FireTimerSingleMode Module");
    }
}

void cSinkArrayClass::StopTimerSingleMode() {
    try {
        // Cleared first, so the panel no longer counts as auto-loading even when the host is
        // missing and the steps below raise an error.
        AutoLoading = false;
        IPanelHost* host = PanelHost();
        if (!host) RaiseError(91);
        const std::int16_t c = ControlIndexOf(ElemNum);
        host->SetTimerEnabled(c, PanelTimer::SingleMode, false);
        // The redraw runs from another timer a moment later, so it is not started while loops are
        // being aborted.
        if (!Flags.AbortLoops) {
            // Redraws the thumbnail without the clock.
            host->SetTimerInterval(c, PanelTimer::DrawThumb, 25);
            host->SetTimerEnabled(c, PanelTimer::DrawThumb, true);
        }
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass StopTimerSingleMode Module");
    }
}

// One tick of the countdown. With an interval of 3 the ticks show 2, 1 and 0, and the fourth
// reloads and refills the counter, so a reload comes every interval + 1 ticks. An interval of 0
// reloads on each tick.
void cSinkArrayClass::Timer_SingleMode() {
    try {
        if (SecondTimer > 0) {
            --SecondTimer;
            UpdateCountdownCaption(ElemNum);
            return;
        }
        IPanelHost* host = PanelHost();
        if (!host) RaiseError(91);
        ComPtr<IDispatch> element = PanelBrowser(ElemNum);
        // Ends a load that may still be running before the new one is prepared.
        lb::Call(element.get(), kStop);
        PrepareNavigation(ElemNum);
        NavigateType = 99;
        NavigateJump = 0;
        AutoReloaded = true;
        // The address box and the menu are shared by the panels, so only the active one may change
        // them. A panel in the background reloads the address it already holds.
        if (ElemNum == Panels.ActivePanel) {
            host->SetURLBoxText("Loading");
            host->SetItemEnabled("fmuFileSaveURL", false);
            if (host->URLBoxText() != LoadedURL) {
                const std::string location = Read(element.get(), kLocationURL).asString();
                SetURLBoxText(Variant(location));
                // The box may still read "Loading": the page's own address
                // is what a reload goes back to.
                if (!location.empty()) LoadedURL = location;
            }
        }
        // Taken after the step above, which may have replaced LoadedURL with the address the
        // browser really shows.
        ReloadURLArg = Variant(LoadedURL);
        {
            // The scroll position has to be read before navigating, while the old document is
            // still there. A missing document or body raises error 91, and the reload is then
            // given up.
            ComPtr<IDispatch> doc = Read(element.get(), kDocument).asDispatch();
            if (!doc) RaiseError(91);
            ComPtr<IDispatch> body = lb::GetNamed(doc.get(), "body").asDispatch();
            if (!body) RaiseError(91);
            ScrollY = CLngValue(lb::GetNamed(body.get(), "scrollTop").asR8());
            ScrollX = CLngValue(lb::GetNamed(body.get(), "scrollLeft").asR8());
        }
        lb::Call(element.get(), kNavigate2,
                 {ReloadURLArg, Variant(kReloadFlags), Variant(""), Variant(""), Variant("")});
        // Counts reloads that were started, not pages that finished loading.
        ++ReloadCounter;
        SecondTimer = ReloadInterval;
        UpdateCountdownCaption(ElemNum);
    } catch (...) {
        // The timer is not switched off here. If the error came before the refill, SecondTimer is
        // still 0 and the next tick tries the reload again.
        const TrappedError e = CurrentError();
        PanelReport("in SingleMode_Timer Module Error #: " + std::to_string(e.number) + kCrLf + ", " + e.description +
                        kCrLf + "Element " + std::to_string(ElemNum),
                    true, false);
    }
}

// ---- starting and stopping ----

void StartAutoLoading(std::int16_t panel) {
    cSinkArrayClass& p = Panel(panel);
    p.ReloadCounter = 0;
    // The icon has to exist before FireTimerSingleMode draws the small clock.
    MakeClockIcon();
    // Fills the counter first, so the timer does not start on what an earlier run left.
    p.ResetSecondTimer();
    UpdateCountdownCaption(panel);
    p.FireTimerSingleMode();
    // Comes last: on the active panel its "Starting..." stays in view until a tick writes the
    // countdown over it.
    ShowAutoLoadingStatus(panel);
}

void StopAutoLoading(std::int16_t panel) {
    // Must come before the button update, which would otherwise still find AutoLoading set and
    // show the countdown again.
    Panel(panel).StopTimerSingleMode();
    if (panel == Panels.ActivePanel) UpdateNavButtons(Panels.ActivePanel);
}

// ---- what the modes show ----

void ResetCountdownText() { Panels.CountdownPrefix = "Countdown = "; }

// Writes the one shared caption, so calls for a panel in the background do nothing. Auto-loading
// takes precedence over rotation; with neither running, only the window title is set.
void UpdateCountdownCaption(std::int16_t panel) {
    if (panel != Panels.ActivePanel) return;
    IPanelHost* host = PanelHost();
    if (!host) return;
    cSinkArrayClass& p = Panel(panel);
    if (p.AutoLoading) {
        Panels.CountdownTime = FormatMinSec(p.SecondTimer);
        SetModeDetail(Panels.CountdownPrefix + Panels.CountdownTime + p.ReloadSuffix() + " | Alert Threshold=" +
                          std::to_string(p.SizeChangeThreshold) + p.ChangeMode,
                      false, false);
        host->SetMainWindowTitle(Panels.CountdownTime + " " + p.DocTitle + "   : " + Panels.MainWindowTitle);
    } else if (host->ItemChecked("Toolbar1:StartRotating")) {
        SetModeDetail("Rotating in : " + FormatMinSec(static_cast<std::int16_t>(host->RotationCountdown())) +
                          ", Browser Panel " + PanelOfText(),
                      false, false);
    } else {
        // An empty document title leaves the program's title alone, without the separator in
        // front.
        host->SetMainWindowTitle(p.DocTitle.empty() ? Panels.MainWindowTitle
                                                    : p.DocTitle + "   : " + Panels.MainWindowTitle);
    }
}

void ShowAutoLoadingStatus(std::int16_t panel) {
    if (panel != Panels.ActivePanel) return;
    IPanelHost* host = PanelHost();
    if (!host) return;
    SetModeTitle("Auto Loading - Active:", true, true);
    SetModeDetail("Starting...", false, false);
    // While auto-loading runs, the user must not change the address or start another navigation,
    // so the box is locked and the commands below are switched off.
    host->SetURLBoxLocked(true);
    host->SetItemEnabled("Toolbar1:StopAutoLoad", true);
    host->SetItemEnabled("Toolbar1:StartAutoLoad", false);
    for (const char* key : {"Toolbar2:BACK", "Toolbar2:FORWARD", "Toolbar2:STOP", "Toolbar2:REFRESH", "Toolbar2:HOME",
                            "fmuFileURLs", "fmuFileSaveURL", "fmuFileStart", "fmuFileMarkImages", "fmuFileDeleteURL",
                            "omuOptionsConfigureAlerts", "hmuHelpHelpFile"})
        host->SetItemEnabled(key, false);
    host->SetItemEnabled("fmuFileStop", true);
    host->SetItemEnabled("emuAutoLoadingTimerValue", false);
    host->SetItemEnabled("emuRotationTimerValue", false);
}

// Goes back to the normal controls once auto-loading has ended, for the active panel only.
void UpdateNavButtons(std::int16_t panel) {
    if (panel != Panels.ActivePanel) return;
    IPanelHost* host = PanelHost();
    if (!host) return;
    // While the URL list is loading, the mode texts are left as they are.
    if (!Flags.LoadingURLList) {
        ClearModeTitle();
        ClearModeDetail();
    }
    // Has to follow the clearing: during rotation this writes the mode detail, which would be
    // wiped if the order were turned round.
    UpdateCountdownCaption(Panels.ActivePanel);
    if (!Flags.StartupFirstLoad) host->SetURLBoxLocked(false);
    host->SetItemEnabled("Toolbar1:StopAutoLoad", false);
    host->SetItemEnabled("Toolbar1:StartAutoLoad", true);
    cSinkArrayClass& p = Panel(panel);
    // Back and forward return to what this panel's history allows, not simply to enabled.
    host->SetItemEnabled("Toolbar2:FORWARD", p.ForwardButtonState);
    host->SetItemEnabled("Toolbar2:BACK", p.BackwardButtonState);
    host->SetItemEnabled("Toolbar2:REFRESH", true);
    host->SetItemEnabled("Toolbar2:HOME", true);
    // Opening and deleting saved addresses is offered only when the matching list has an entry.
    host->SetItemEnabled("fmuFileURLs", host->SavedURLListHasURL("fmuFileURLList"));
    host->SetItemEnabled("fmuFileSaveURL", true);
    host->SetItemEnabled("fmuFileStart", true);
    host->SetItemEnabled("fmuFileDeleteURL", host->SavedURLListHasURL("fmuFileDeleteURLList"));
    host->SetItemEnabled("omuOptionsConfigureAlerts", true);
    host->SetItemEnabled("hmuHelpHelpFile", true);
    host->SetItemEnabled("fmuFileStop", false);
    host->SetItemEnabled("emuAutoLoadingTimerValue", true);
    host->SetItemEnabled("emuRotationTimerValue", true);
}

void ShowRotationStatus() {
    // An error here is dropped without a report and the labels stay as far as they were set.
    try {
        if (Flags.LoadingURLList || Flags.SlideShowRunning) return;
        // An auto-loading panel shows its own countdown in the same labels, so rotation must not
        // write over it.
        if (Panel(Panels.ActivePanel).AutoLoading) return;
        IPanelHost* host = PanelHost();
        if (!host) return;
        if (!host->ItemChecked("Toolbar1:StartRotating")) {
            SetModeTitle(" Browser Panel " + PanelOfText(), false, false);
            SetModeDetail(" Hold down <Shift> key when clicking to open links in new Panel.", false, true);
        } else {
            SetModeTitle("Panel Rotation - Active:", true, true);
            // The detail line with the seconds left comes from the caption code, which checks the
            // same rotation button.
            UpdateCountdownCaption(Panels.ActivePanel);
        }
    } catch (...) {
    }
}

// Adds a blank after the text. Like the three helpers below, it does nothing while no host is set,
// so callers need not check for one.
void SetModeTitle(const std::string& text, bool bold, bool blink) {
    if (IPanelHost* host = PanelHost()) host->SetModeTitle(text + " ", bold, blink);
}
void SetModeDetail(const std::string& text, bool bold, bool italic) {
    if (IPanelHost* host = PanelHost()) host->SetModeDetail(text, bold, italic);
}
void ClearModeTitle() {
    if (IPanelHost* host = PanelHost()) host->ClearModeTitle();
}
void ClearModeDetail() {
    if (IPanelHost* host = PanelHost()) host->ClearModeDetail();
}

}  // namespace tabrelle
