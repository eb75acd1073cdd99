/*
 * Creates, selects, navigates and deletes the browser panels of the main window and keeps the
 * lists that describe them in step. A panel is a position shared by Panels.SinkArray (its state
 * object), Panels.MapArray (the index of its host control) and a grid row; a deletion moves later
 * panels down, while their control indexes stay as they were. Many steps yield to the message
 * loop, so code that continues after a yield keeps a panel's Id and looks its number up again.
 * AddWebBrowser and DeleteBrowser hold a ChangeGuard, and requests that arrive meanwhile are
 * queued for RunPendingChanges. InitPanelRegistry has to run first, since it makes panel 0.
 */
#include "app/panels/panel_registry.h"

#include <algorithm>
#include <chrono>

#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/panels/latebound.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "app/sinks/CustomWB.h"
#include "platform/registry/winreg.h"
#include "platform/winui/pump.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {

namespace lb = latebound;

namespace {
constexpr const char* kCrLf = "\r\n";
// Dispatch ids of the browser host control used here.
constexpr DISPID kLocationURL = 3, kDownloadControl = 5, kHostInfoFlags = 6, kRegisterAsBrowser = 8,
                 kRegisterAsDropTarget = 9, kTopLevelContainer = 11, kWBVisible = 13, kSuppressScriptErrors = 14,
                 kHome = 15, kDocument = 18, kGetWebBrowser = 21, kNavigate2 = 25, kSetFocusHTMLActiveElement = 32,
                 kStop = 33, kReadyState = 37, kActivateInPlace = 38, kRemove = 39;

IPanelHost& Host() {
    // Raising here lets callers use the reference without a null test. SelectPanel,
    // AfterIdleForPanel and ChangeGuard, which do nothing when there is no host, ask PanelHost()
    // themselves.
    IPanelHost* h = PanelHost();
    if (!h) RaiseError(91);
    return *h;
}

// Runs one statement of a procedure that ignores errors statement by statement.
template <class F>
void Try(F f) {
    // Whatever f throws is dropped, so a failing step does not stop the steps after it. Results
    // come out through captured variables, which keep their earlier value when f throws before
    // assigning them.
    try {
        f();
    } catch (...) {
    }
}

// Marks the registry as being changed. The creations and deletions asked for
// meanwhile run at the idle turn after the last change has finished.
class ChangeGuard {
public:
    // A count rather than a flag, because AddWebBrowser with skipNavigation may start inside
    // another change; the registry is free only when the outermost guard goes.
    ChangeGuard() { ++Panels.Changing; }
    ~ChangeGuard() {
        // The queue is run from a later host call, since the caller's own stack is still inside
        // the change here. Try matters: an exception leaving a destructor would end the program.
        if (--Panels.Changing > 0 || Panels.PendingChanges.empty()) return;
        if (IPanelHost* h = PanelHost()) Try([&] { h->CallAfter([] { RunPendingChanges(); }); });
    }
    // A copy would lower the count once more than it was raised.
    ChangeGuard(const ChangeGuard&) = delete;
    ChangeGuard& operator=(const ChangeGuard&) = delete;
};

// PageTimeout is absent because AddWb_Control loads that timer separately, after the menu entry.
const PanelTimer kLoadOrder[] = {PanelTimer::ProgressUpdate, PanelTimer::PageFinished, PanelTimer::ResetUserClicked,
                                 PanelTimer::UpdateSinkArray, PanelTimer::SingleMode, PanelTimer::DrawThumb,
                                 PanelTimer::EnumLinks, PanelTimer::ClearPBar};
}  // namespace

const char* PanelTimerName(PanelTimer t) {
    // Indexed by the enumerator's value, so the strings must stay in the order of PanelTimer.
    static const char* names[] = {"TimerProgressUpdate", "TimerPageFinished", "TimerResetUserClicked",
                                  "TimerUpdateSinkArray", "TimerSingleMode", "TimerDrawThumb",
                                  "TimerEnumLinks", "TimerClearPBar", "TimerPageTimeout"};
    return names[static_cast<int>(t)];
}

// Hands out a reference, so callers assign through the call; the value itself is kept in Flags.
std::int16_t& PreviousPanel() { return Flags.PreviousPanel; }

// ---- look-ups ----

std::int16_t PanelUBound() { return static_cast<std::int16_t>(static_cast<int>(Panels.SinkArray.size()) - 1); }

// Turns a host control index back into a panel number. With MapArray holding 0, 3, 2, control 3
// gives panel 1, and an index no panel uses gives -1.
std::int16_t FindPanelByControlIndex(std::int16_t controlIndex) {
    std::int16_t ub = PanelUBound();
    // Both lengths bound the loop because the lists can differ for a while: AddWebBrowser extends
    // SinkArray before MapArray.
    for (std::int16_t p = 0; p <= ub && static_cast<size_t>(p) < Panels.MapArray.size(); ++p)
        if (Panels.MapArray[static_cast<size_t>(p)] == controlIndex) return p;
    return -1;
}

// An Id stays with its state object when deletions shift the numbers, which makes this the way to
// find a panel again after a yield. Emptied slots are passed over, as ReleaseSinkArray leaves them
// while it runs, and -1 means the panel is gone.
std::int16_t FindPanelById(std::uint64_t id) {
    for (size_t p = 0; p < Panels.SinkArray.size(); ++p)
        if (Panels.SinkArray[p] && Panels.SinkArray[p]->Id() == id) return static_cast<std::int16_t>(p);
    return -1;
}

cSinkArrayClass& Panel(std::int32_t panel) {
    // The subscript error covers a negative number, one past the end and an emptied slot. The
    // returned reference owns nothing, so code that yields must look the panel up again or hold a
    // shared_ptr, as FocusActiveElement does.
    if (panel < 0 || static_cast<size_t>(panel) >= Panels.SinkArray.size() || !Panels.SinkArray[static_cast<size_t>(panel)])
        RaiseError(kErrSubscript);
    return *Panels.SinkArray[static_cast<size_t>(panel)];
}

ComPtr<IDispatch> PanelBrowser(std::int32_t panel) {
    if (panel < 0 || static_cast<size_t>(panel) >= Panels.MapArray.size()) RaiseError(kErrSubscript);
    // The host knows its browsers by control index, not by panel number, and the two drift apart
    // once a panel has been deleted.
    ComPtr<IDispatch> c = Host().Browser(Panels.MapArray[static_cast<size_t>(panel)]);
    if (!c) RaiseError(kErrSubscript);
    return c;
}

// Starts at 1 because index 0 belongs to the first panel's control. With 1 and 3 in use the answer
// is 2; with none free up to kMaxControlIndex it is -1.
std::int16_t LowestFreeControlIndex(const std::function<bool(std::int16_t)>& inUse) {
    for (std::int16_t i = 1; i <= kMaxControlIndex; ++i)
        if (!inUse(i)) return i;
    return -1;
}

void AfterIdleForPanel(const cSinkArrayClass& panel, std::function<void(std::int16_t)> fn) {
    IPanelHost* host = PanelHost();
    if (!host) return;
    // Only the Id is captured, since the panel may be renumbered or destroyed before the call
    // comes.
    std::uint64_t id = panel.Id();
    host->CallAfter([id, fn = std::move(fn)] {
        // fn receives the number the panel has at that moment and is not called when the panel has
        // gone.
        std::int16_t p = FindPanelById(id);
        if (p >= 0) fn(p);
    });
}

// ---- start-up ----

void InitPanelRegistry() {
    Panels.SinkArray.clear();
    // The single entry ties panel 0 to host control 0.
    Panels.MapArray.assign(1, 0);
    Panels.ActivePanel = 0;
    PreviousPanel() = 0;
    Panels.NavigateParmsArray.assign(1, NavigateParms{});
    auto first = std::make_shared<cSinkArrayClass>();
    first->ElemNum = 0;
    first->ForceResize = true;
    Panels.SinkArray.push_back(first);
    ComPtr<IDispatch> control = Host().Browser(0);
    // The panel's state object is connected before the first navigation, so the browser is
    // attached by the time the blank page loads.
    first->SetBrowser(lb::Call(control.get(), kGetWebBrowser).asDispatch());
    first->NavigateType = 99;
    // The first argument is a control index; it equals the panel number here only because the map
    // entry set above is 0.
    NavigateWebBrowser(0, Variant("about:blank"), Variant(""), Variant(""), Variant(""), Variant(""));
    WaitForBrowserReady(0);
}

// ---- creation ----

bool AddGridRow(std::int16_t panel, bool adjustGrid) {
    // True means that a row was added. False covers both a failure and a row that was already
    // there, and AddWebBrowser treats either as a reason to stop.
    try {
        IPanelHost& h = Host();
        // A non-empty grid tag makes the last row go before rows are counted. Clearing the tag
        // keeps the next call from removing another one.
        if (!h.GridTag().empty()) {
            h.GridRemoveRow(h.GridRows() - 1);
            h.SetGridTag("");
        }
        // Rows count from 0 and labels from 1: panel 2 with two rows present adds "3. Loading..."
        // and copies the height of row 1.
        if (h.GridRows() < panel + 1) {
            h.GridAddRow(std::to_string(panel + 1) + ". Loading...");
            if (panel > 0) h.SetGridRowHeight(panel, h.GridRowHeight(panel - 1));
            h.SetGridCurrentCell(panel, 0);
            h.SetGridCellSettings(2, 0);
            if (adjustGrid) h.AdjustGridWidth(true);
            return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool AddSinkArrayElement(std::int16_t panel) {
    try {
        // Only the next number is accepted, so the list grows without gaps: with panels 0 and 1
        // present, 2 is taken and 3 is refused.
        if (panel != PanelUBound() + 1) return false;
        Panels.SinkArray.push_back(std::make_shared<cSinkArrayClass>());
        return true;
    } catch (...) {
        return false;
    }
}

void AddViewMenuPanelEntry() {
    IPanelHost& h = Host();
    // The count before loading serves as the new entry's index: with three entries, 0 to 2, the
    // new one is 3.
    int k = h.ViewPanelEntryCount();
    h.LoadViewPanelEntry(k, "Loading...");
    h.SetViewWebPanelMenuEnabled(true);
}

namespace {
// Takes back what AddWb_Control loaded at an index before its browser failed.
void UnloadPartialElements(std::int16_t i, bool menuEntry) {
    // Each unload has its own Try because some of these elements may not have loaded at all.
    IPanelHost& h = Host();
    Try([&] { h.UnloadThumbPicture(i); });
    for (int t = 0; t < kPanelTimerCount; ++t) Try([&] { h.UnloadTimer(i, static_cast<PanelTimer>(t)); });
    // Unloads the last entry, which is the failed panel's only if its entry was really added;
    // otherwise another panel would lose its entry, hence the menuEntry test.
    if (menuEntry) Try([&] { h.UnloadViewPanelEntry(h.ViewPanelEntryCount() - 1); });
}
}  // namespace

bool AddWb_Control(std::int16_t& controlIndex, std::int16_t panel, bool skipNavigation) {
    // Tries the control indexes from 1 upward and keeps the first one where both the thumbnail
    // picture and the browser load. When a browser fails, its other elements are unloaded and the
    // next index is tried. If no index works the result is false and controlIndex is left
    // unwritten.
    IPanelHost& h = Host();
    for (std::int16_t i = 1; i <= kMaxControlIndex; ++i) {
        // An index is taken while its element is loaded, whether or not its
        // browser holds a document yet (a window's panel has none at first).
        bool inUse = false;
        // A look-up that throws leaves inUse false, so the index counts as free.
        Try([&] { inUse = static_cast<bool>(h.Browser(i)); });
        if (inUse) continue;
        bool thumb = false;
        // The picture is loaded first and acts as the test of the index: if it fails, nothing else
        // has been made there and the loop can move on without undoing anything.
        Try([&] { thumb = h.LoadThumbPicture(i); });
        if (!thumb) continue;
        // Timers are disabled right after loading so that none ticks for a panel still being
        // built. One that fails to load does not stop the others.
        for (PanelTimer t : kLoadOrder) Try([&] {
                h.LoadTimer(i, t);
                h.SetTimerEnabled(i, t, false);
            });
        // Turns true only after the entry exists, which tells UnloadPartialElements whether there
        // is one to take back.
        bool menu = false;
        Try([&] {
            AddViewMenuPanelEntry();
            menu = true;
        });
        Try([&] {
            h.LoadTimer(i, PanelTimer::PageTimeout);
            h.SetTimerEnabled(i, PanelTimer::PageTimeout, false);
        });
        ComPtr<IDispatch> c;
        try {
            c = h.LoadBrowser(i);
            // A null browser is turned into an error so that it takes the same clean-up path as a
            // throwing load.
            if (!c) RaiseError(kErrInvalidCall);
        } catch (...) {
            TrappedError e = CurrentError();
            h.MessageBox(std::string("Error in AddWb_Control") + kCrLf + "Error #: " + std::to_string(e.number) +
                         kCrLf + e.description);
            UnloadPartialElements(i, menu);
            continue;
        }
        PanelDoEvents(2);
        Try([&] { h.BringBrowserToFront(i); });
        Try([&] { h.SetBrowserVisible(i, true); });
        Try([&] { lb::Put(c.get(), kWBVisible, Variant(true)); });
        Try([&] { lb::Put(c.get(), kTopLevelContainer, Variant(true)); });
        Try([&] { lb::Put(c.get(), kHostInfoFlags, Variant(std::int32_t{0})); });
        Try([&] { lb::Put(c.get(), kSuppressScriptErrors, Variant(Settings.DisableScriptDebugErrorMsg)); });
        Try([&] { lb::Call(c.get(), kActivateInPlace); });
        // The control makes its browser at its first draw; a navigation or a
        // new window's answer may come before that.
        Try([&] { lb::Call(c.get(), kGetWebBrowser); });
        PanelDoEvents(2);
        if (!skipNavigation) {
            Try([&] { Panel(panel).NavigateType = 99; });
            // Addressed by control index because AddWebBrowser has not yet added this panel to
            // MapArray, so PanelBrowser could not find it.
            Try([&] { NavigateWebBrowser(i, Variant("about:blank"), Variant(""), Variant(""), Variant(""), Variant("")); });
            Try([&] { WaitForBrowserReady(i); });
        }
        Try([&] { h.SetBrowserWidth(i, h.BrowserWidth(i) - 10); });
        PanelDoEvents();
        Try([&] { h.SetBrowserWidth(i, h.BrowserWidth(i)); });
        Try([&] { lb::Put(c.get(), kHostInfoFlags, Variant(std::int32_t{0x4000})); });
        PanelDoEvents();
        controlIndex = i;
        return true;
    }
    return false;
}

void NavigateWebBrowser(std::int16_t controlIndex, const Variant& url, const Variant& flags,
                        const Variant& targetFrame, const Variant& postData, const Variant& headers) {
    ComPtr<IDispatch> c = Host().Browser(controlIndex);
    if (!c) RaiseError(kErrSubscript);
    // Empty text stands for "none" (no flags, no frame, no data, no headers).
    auto none = [](const Variant& v) { return v.isString() && v.asString().empty() ? Variant() : v; };
    // The locals give the by-reference arguments addresses that live through the call, and they
    // keep the caller's const values from being written. The address is passed on as it is, even
    // when empty; the other four go through none.
    Variant u = url, f = none(flags), t = none(targetFrame), p = none(postData), hd = none(headers);
    lb::Call(c.get(), kNavigate2,
             {Variant::ByRef(&u), Variant::ByRef(&f), Variant::ByRef(&t), Variant::ByRef(&p), Variant::ByRef(&hd)});
}

// True is returned after a time-out or an error as well, so it does not prove that the page has
// loaded.
bool WaitForBrowserReady(std::int16_t controlIndex) {
    // Nothing may run inside an engine notification, so nothing can load there.
    if (InEngineNotification()) return true;
    // The time-out setting is multiplied by 1000 and capped at 600000: 30 gives 30000, 1000 gives
    // 600000. The product is formed in 64 bits so that a large setting does not overflow before
    // the cap applies.
    try {
        ComPtr<IDispatch> c = Host().Browser(controlIndex);
        // Waits with the main loop running, also when called from a handler
        // that DoEvents runs: DoEvents does not nest, so a loop of it there
        // would spin until the time-out with nothing loading.
        winui::WaitUntil(
            [&] {
                try {
                    // 4 is READYSTATE_COMPLETE, the last of the browser's ready states.
                    return lb::Call(c.get(), kReadyState).asI4() >= 4;
                } catch (...) {
                    // A state that cannot be read ends the wait; otherwise a browser that had gone
                    // would hold the caller until the time-out.
                    return true;
                }
            },
            static_cast<int>(std::min<std::int64_t>(std::int64_t{Panels.ReadyStateTimeOut} * 1000, 600000)));
    } catch (...) {
    }
    return true;
}

namespace {
// Takes away the panel n made so far (its elements at controlIndex when
// loaded, its state object, map entry, grid row and menu entry).
void UndoPartialPanel(std::int16_t n, std::int16_t controlIndex, bool mapped) {
    IPanelHost& h = Host();
    // AddWb_Control hands out indexes from 1, so 0 means that no host elements are left to remove.
    if (controlIndex > 0) {
        Flags.DeletingBrowser = true;
        Try([&] { RemovePanelControls(controlIndex, n); });
        Flags.DeletingBrowser = false;
    }
    if (static_cast<size_t>(n) < Panels.SinkArray.size()) {
        // This shared_ptr keeps the state object alive after the erase, so KillMe runs on a panel
        // that look-ups no longer find.
        auto gone = Panels.SinkArray[static_cast<size_t>(n)];
        Panels.SinkArray.erase(Panels.SinkArray.begin() + n);
        if (gone) Try([&] { gone->KillMe(); });
    }
    // Without the mapped test, a failure before the map entry was added would be handled as if the
    // entry existed.
    if (mapped && static_cast<size_t>(n) < Panels.MapArray.size()) Panels.MapArray.erase(Panels.MapArray.begin() + n);
    Try([&] {
        if (h.GridRows() > n) h.GridRemoveRow(n);
    });
    if (PreviousPanel() > PanelUBound()) PreviousPanel() = PanelUBound();
    // The half-made panel may have been selected: the one before it comes back.
    if (Panels.ActivePanel >= n) SelectPanel(PreviousPanel());
}
}  // namespace

bool AddWebBrowser(std::int16_t& newPanel, const Variant& url, const Variant& headers, bool skipNavigation,
                   const Variant& postData) {
    // Only creations that navigate can wait. One with skipNavigation goes ahead even during
    // another change, so its caller gets a panel number at once.
    if (Panels.Changing > 0 && !skipNavigation) {
        // Another panel is half made or half deleted: this one follows it.
        PendingChange later;
        later.kind = PendingChange::Kind::Create;
        later.url = url;
        later.headers = headers;
        later.postData = postData;
        Panels.PendingChanges.push_back(std::move(later));
        // True together with -1 means accepted but not yet made, so a caller must check newPanel
        // before using it as a panel number.
        newPanel = -1;
        return true;
    }
    Variant theUrl = url;
    bool result = false;
    // These variables record how far the creation has come, and the catch block at the end undoes
    // just that much.
    std::int16_t n = -1, c = 0;
    bool mapped = false, madeElements = false;
    ChangeGuard changing;
    Flags.AddingWebBrowser = true;
    try {
        IPanelHost& h = Host();
        // Panels are numbered from 0, so the count of browsers is the next number: with three
        // present, the new panel is 3.
        n = static_cast<std::int16_t>(h.BrowserCount());
        // Shared ending of the successful path and the early failures. The failed control path and
        // the catch block clear AddingWebBrowser themselves.
        auto finish = [&] {
            if (PanelUBound() > 0) {
                Try([&] { h.SetItemEnabled("cbCloseAllPanels", true); });
                Try([&] { h.SetItemEnabled("cbRightBoxClose", true); });
                Try([&] { h.SetItemEnabled("Toolbar1:StartRotating", true); });
                Try([&] { Panel(0).BlitLittleButton(true); });
            }
            Try([&] { h.ShowActivePanelRow(); });
            Flags.AddingWebBrowser = false;
        };
        // The new map entry is appended, so it lands at position n only if the map has exactly n
        // entries now. A mismatch would tie panels to each other's controls.
        if (static_cast<size_t>(n) != Panels.MapArray.size()) {
            PanelReport("Upper Bounds of Map Array not equal to WebBrowser Control Count in AddWebBrowser", true, false);
            finish();
            return false;
        }
        if (!AddGridRow(n, false)) {
            PanelReport("Could Not Add Flex Grid Row in AddWebBrowser", true, false);
            finish();
            return false;
        }
        if (!AddSinkArrayElement(n)) {
            PanelReport("Could Not Add Sink Array Element in AddWebBrowser", true, false);
            // The row made for it goes again.
            Try([&] { h.GridRemoveRow(n); });
            finish();
            return false;
        }
        cSinkArrayClass& s = Panel(n);
        s.JustMade = true;
        s.BeforeNavLogicOverRide = true;
        s.ElemNum = n;
        if (!AddWb_Control(c, n, skipNavigation)) {
            PanelReport("Could Not AddWB_Control in AddWebBrowser", true, false);
            // Control index 0 and mapped false, because AddWb_Control has already unloaded its own
            // elements and the map has not grown yet.
            UndoPartialPanel(n, 0, false);
            Flags.AddingWebBrowser = false;
            return false;
        }
        // From here on c names loaded elements, so a later exception must remove them too.
        madeElements = true;
        newPanel = n;
        // The entry has to be there before SelectPanel and NavigatePanel, which both reach the
        // browser through MapArray.
        Panels.MapArray.push_back(c);
        mapped = true;
        PanelDoEvents();
        // The panel is looked up afresh from here on, since the reference taken earlier is not to
        // be relied on across the yields.
        Panel(n).FixUPImageObj(true);
        h.AdjustGridWidth(false);
        ComPtr<IDispatch> control = h.Browser(c);
        // The state object is given the browser object obtained from the control, not the host
        // control itself.
        Panel(n).SetBrowser(lb::Call(control.get(), kGetWebBrowser).asDispatch());
        lb::Put(control.get(), kRegisterAsBrowser, Variant(true));
        lb::Put(control.get(), kRegisterAsDropTarget, Variant(true));
        Panel(n).ForceResize = false;
        Panel(n).JustMade = true;
        // Also stores the formerly active panel as the previous one, which is where
        // UndoPartialPanel returns if a later step fails.
        SelectPanel(n);
        Panel(n).ThumbOutline(255, true, -1);
        PanelDoEvents();
        // With skipNavigation no page is requested here; the panel is left for its caller to fill.
        if (skipNavigation) {
            h.StopDownloadAnimation();
        } else if (!(theUrl == Variant("about:blank"))) {
            h.StopDownloadAnimation();
            Panel(n).NavigateType = 99;
            NavigatePanel(n, theUrl, true, false, headers, postData);
            SetURLBoxText(theUrl);
        } else {
            Panel(n).NavigateType = 99;
            NavigatePanel(n, Variant("about:blank"), true, false, Variant(""));
        }
        // Set before finish, so that an exception in the closing steps does not make the catch
        // block take down a complete panel.
        result = true;
        finish();
    } catch (...) {
        // Nothing half made stays behind.
        if (!result && n >= 0 && (madeElements || static_cast<size_t>(n) < Panels.SinkArray.size()))
            Try([&] { UndoPartialPanel(n, madeElements ? c : 0, mapped); });
        Flags.AddingWebBrowser = false;
    }
    return result;
}

void SetAllDownloadControlFlags() {
    for (std::int16_t p = 0; p <= PanelUBound(); ++p) Panel(p).SetDownloadControlFlags();
}

// ---- selection ----

void SelectPanel(std::int16_t panel) {
    // Makes a panel the active one and brings the window's shared parts, such as the address box,
    // status bar, menus and buttons, into line with it. The refresh steps stand in separate Try
    // calls, so a page that cannot be read spoils its own step and not the later ones.
    IPanelHost* hp = PanelHost();
    if (!hp) return;
    IPanelHost& h = *hp;
    // Must precede the next assignment, which overwrites the old number. Selecting the panel that
    // is already active makes both numbers equal.
    PreviousPanel() = Panels.ActivePanel;
    // A number past the end falls back to the last panel: asking for 5 when the last is 2 selects
    // 2.
    Panels.ActivePanel = panel > PanelUBound() ? PanelUBound() : panel;
    PanelDoEvents();
    // Read after the yield, because a handler run there may have selected another panel; the steps
    // below then serve whichever is active now.
    const std::int16_t a = Panels.ActivePanel;
    Try([&] { Panel(a).FixGridLabel(); });
    Try([&] { h.SetBrowserVisible(Panels.MapArray.at(static_cast<size_t>(a)), true); });
    Try([&] {
        if (Panel(a).StatusBarOn) {
            h.StartDownloadAnimation();
            if (!h.IsMinimized()) h.SetStatusPanelWidth(1, h.FitStatusPanels(true));
        } else {
            h.StopDownloadAnimation();
            h.ResetStatusBar(true);
        }
    });
    Try([&] {
        // The members of Steps() used here are optional hooks, so each is tested before it is
        // called.
        if (Steps().UpdateCountdownCaption) Steps().UpdateCountdownCaption(a);
    });
    Try([&] { h.BringBrowserToFront(Panels.MapArray.at(static_cast<size_t>(a))); });
    Try([&] { h.ResizeWebBrowser(a); });
    // The deferred call finds the panel by its Id, and FocusActiveElement ignores it if another
    // panel has become active by then.
    if (InEngineNotification()) {
        // The page may not be read inside the engine's notification.
        Try([&] { AfterIdleForPanel(Panel(a), [](std::int16_t p) { FocusActiveElement(p); }); });
    } else {
        Try([&] { FocusActiveElement(a); });
    }
    Try([&] { Panel(a).enumLinksMenu(); });
    Try([&] { Panel(a).EnumDropFWBKDropDowns(); });
    Try([&] { Panel(a).ToggleSSButton(); });
    Try([&] { Panel(a).ResetButtons_and_Menus(); });
    // The padlock shows the newly active panel's page.
    Try([&] { Panel(a).CheckProtocolSecurity(a); });
    // Back and Forward as the page last reported them while in the background.
    Try([&] {
        // Slot 1 holds Forward and slot 2 holds Back. PendingCommandState says that a report is
        // waiting and PendingCommandEnable holds its value; the mark is cleared once applied so
        // that an old report is not shown again at the next selection.
        cSinkArrayClass& s = Panel(a);
        if (s.PendingCommandState[1]) {
            h.SetItemEnabled("Toolbar2:FORWARD", s.PendingCommandEnable[1]);
            s.ForwardButtonState = s.PendingCommandEnable[1];
            s.PendingCommandState[1] = false;
        }
        if (s.PendingCommandState[2]) {
            h.SetItemEnabled("Toolbar2:BACK", s.PendingCommandEnable[2]);
            s.BackwardButtonState = s.PendingCommandEnable[2];
            s.PendingCommandState[2] = false;
        }
    });
    // The address is read from the browser rather than from LoadedURL, which keeps the last
    // request and misses links followed since.
    Try([&] { h.SetURLBoxText(lb::Get(PanelBrowser(a).get(), kLocationURL).asString()); });
    Try([&] {
        // While the panel is auto-loading, its own status display takes the place of the
        // navigation button update.
        if (Panel(a).AutoLoading) {
            if (Steps().ShowAutoLoadingStatus) Steps().ShowAutoLoadingStatus(a);
        } else if (Steps().UpdateNavButtons) {
            Steps().UpdateNavButtons(a);
        }
    });
    Try([&] {
        if (Steps().ShowRotationStatus) Steps().ShowRotationStatus();
    });
    Try([&] {
        if (Flags.MarkImagesMode) SetModeTitle("Mark Images Mode - ACTIVE:", true, true);
    });
}

// ---- navigation ----

bool HeadersAreSafe(const std::string& headers) {
    // Splits the text at CR LF and accepts lines with a name, a colon and a value. Empty text
    // passes, as does "Accept: x"; "Bad Name: x" fails on the space and ": x" on its empty name.
    size_t pos = 0;
    while (pos < headers.size()) {
        size_t end = headers.find("\r\n", pos);
        std::string line = headers.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // A last line without CR LF moves pos to the end, which finishes the loop after that line
        // has been checked.
        pos = end == std::string::npos ? headers.size() : end + 2;
        if (line.empty()) continue;
        // The split has used up the CR LF pairs, so a CR or LF found here stands alone. A receiver
        // could read it as a line break and see a second header.
        if (line.find_first_of("\r\n") != std::string::npos) return false;
        size_t colon = line.find(':');
        if (colon == 0 || colon == std::string::npos) return false;
        for (size_t i = 0; i < colon; ++i) {
            unsigned char ch = static_cast<unsigned char>(line[i]);
            // Leaves the codes 33 to 126 for the name, which shuts out spaces, control characters
            // and anything beyond ASCII.
            if (ch <= 32 || ch >= 127) return false;
        }
    }
    return true;
}

void NavigatePanel(std::int16_t panel, const Variant& url, bool keepNavigateType, bool slideShowNavigation,
                   const Variant& headers, const Variant& postData) {
    // While a slide show runs, only its own navigations go through; others are dropped without an
    // error.
    if (!slideShowNavigation && Flags.SlideShowRunning) return;
    std::string headerText = headers.isEmpty() || headers.isMissing() ? "" : headers.asString();
    // Checked before the panel is touched, so a refused request leaves the page now loading
    // undisturbed.
    if (!HeadersAreSafe(headerText)) throw VbError(kErrInvalidCall, "Tabrelle", "Invalid request headers");
    IPanelHost& h = Host();
    cSinkArrayClass* s = &Panel(panel);
    // Taken before the yields, while the number passed in is still known to fit the panel.
    std::uint64_t id = s->Id();
    s->UserClicked = s->UserClickedToggle = true;
    ComPtr<IDispatch> control = PanelBrowser(panel);
    lb::Call(control.get(), kStop);
    PanelDoEvents(2);
    // The yields may have renumbered or removed the panel.
    panel = FindPanelById(id);
    if (panel < 0) return;
    s = &Panel(panel);
    control = PanelBrowser(panel);
    if (panel == Panels.ActivePanel) h.SetItemEnabled("fmuFileSaveURL", false);
    // Comes before the new page's values are stored, because it stops the sink timer and clears
    // what the old page left.
    PrepareNavigation(panel);
    s->PageSizeTrigger = Settings.DetectPageChanges;
    // Kept for ReloadPanel, which compares it with the address box to choose what to load again.
    s->LoadedURL = url.asString();
    s->UserClicked = s->UserClickedToggle = true;
    // Callers that pass keepNavigateType set NavigateType just before the call; for the rest, the
    // values of the previous navigation are reset.
    if (!keepNavigateType) s->NavigateType = s->NavigateJump = 0;
    // The tracked element belongs to the page being left. With null here, FocusActiveElement picks
    // up a new one.
    s->ActiveElementTracker = nullptr;
    // Flag 2 is navNoHistory, so slide show pages are not added to the browser's history. These
    // are locals because the call takes their addresses.
    Variant u = url, flags = Flags.SlideShowRunning ? Variant(std::int32_t{2}) : Variant(), target, post = postData,
            hd = headerText.empty() ? Variant() : Variant(headerText);
    lb::Call(control.get(), kNavigate2,
             {Variant::ByRef(&u), Variant::ByRef(&flags), Variant::ByRef(&target), Variant::ByRef(&post),
              Variant::ByRef(&hd)});
}

void PrepareNavigation(std::int16_t panel) {
    IPanelHost& h = Host();
    cSinkArrayClass& s = Panel(panel);
    // The status bar is shared by all panels, so a navigation in the background must not reset it.
    if (panel == Panels.ActivePanel) {
        h.ResetStatusBar(true);
        h.SetStatusPanelText(6, Settings.StopPopUps ? "Stop PopUps: ON" : "Stop PopUps: OFF");
    }
    // The timer stops before the sinks are cleared, so that a tick does not update them for the
    // page being left.
    s.StopTimerUpdateSinkArray();
    Flags.NewWindowsAllowed = false;
    s.ClearSinkArray(panel);
    s.ClearDrawThumb();
}

void ReloadPanel(std::int16_t& panel) {
    // -1 stands for the active panel, and the number found is written back to the caller's
    // variable.
    if (panel == -1) panel = Panels.ActivePanel;
    PrepareNavigation(panel);
    cSinkArrayClass& s = Panel(panel);
    s.reSetCounters();
    s.NavigateType = 99;
    s.BeforeNavLogicOverRide = true;
    // If the address box still shows the last requested address, that request is repeated.
    // Otherwise, for instance after a link was followed, the browser is asked where it is now and
    // that page is loaded.
    if (s.LoadedURL == Host().URLBoxText()) {
        NavigatePanel(panel, Variant(s.LoadedURL), true, false, Variant(""));
    } else {
        std::string here = lb::Get(PanelBrowser(panel).get(), kLocationURL).asString();
        NavigatePanel(panel, Variant(here), true, false, Variant(""));
    }
}

void GoHomePage() {
    // The start page is read from the current user's registry settings and loaded like any other
    // address. An empty value leads to the browser's own Home command further down.
    std::string start = GetRegStr(kIEMainKey, "Start Page", HKEY_CURRENT_USER, false, "");
    std::int16_t a = Panels.ActivePanel;
    if (!start.empty()) {
        Panel(a).NavigateType = 99;
        NavigatePanel(a, Variant(start), true, false, Variant(""));
        return;
    }
    ComPtr<IDispatch> c = PanelBrowser(a);
    cSinkArrayClass& s = Panel(a);
    lb::Call(c.get(), kStop);
    s.UserClicked = s.UserClickedToggle = true;
    s.BareRun = false;
    lb::Call(c.get(), kStop);
    s.NavigateType = 99;
    // NavigatePanel does this for ordinary addresses; the Home command takes no address and
    // bypasses it, so the preparation is made here.
    PrepareNavigation(a);
    lb::Call(c.get(), kStop);
    lb::Call(c.get(), kHome);
}

void FocusActiveElement(std::int16_t panel) {
    // Drops calls for background panels, including deferred ones whose panel has since lost the
    // selection.
    if (panel != Panels.ActivePanel) return;
    IPanelHost& h = Host();
    // During a navigation from the address box the focus stays there instead of moving into the
    // page. The window must be active, so that focus is not pulled from another program.
    if (Flags.URLBoxNavigating) {
        if (h.IsActiveWindow() && !Flags.SlideShowRunning) h.FocusURLBox();
        return;
    }
    // Held across the page reads; a panel deleted meanwhile (no number) is left alone.
    std::shared_ptr<cSinkArrayClass> s;
    Try([&] { s = Panel(panel).shared_from_this(); });
    if (!s) return;
    ComPtr<IDispatch> doc;
    Try([&] { doc = lb::Call(PanelBrowser(panel).get(), kDocument).asDispatch(); });
    // A page read can let other work run, and a panel deleted meanwhile has had its number set to
    // -1 by Lose. The same test follows the later reads for the same reason.
    if (s->ElemNum < 0) return;
    // The first call for a page records its active element and focuses it; later calls compare
    // against that record.
    if (!s->ActiveElementTracker) {
        Try([&] {
            if (!doc) return;
            ComPtr<IDispatch> active = lb::GetNamed(doc.get(), "activeElement").asDispatch();
            if (s->ElemNum < 0) return;
            s->ActiveElementTracker = active;
            if (active) lb::CallNamed(active.get(), "focus");
        });
    } else {
        Try([&] {
            ComPtr<IDispatch> now = doc ? lb::GetNamed(doc.get(), "activeElement").asDispatch() : nullptr;
            if (s->ElemNum < 0) return;
            // Focus returns to the recorded element only if it has moved, the user had clicked and
            // the document is still loading. After loading, the page may move the focus as it
            // likes.
            if (now.get() != s->ActiveElementTracker.get() && s->UserClicked && !s->DocFinished())
                lb::CallNamed(s->ActiveElementTracker.get(), "focus");
        });
    }
}

void CheckNavigateParmsElement(std::int16_t panel) {
    try {
        if (panel < 0) RaiseError(kErrSubscript);
        if (static_cast<size_t>(panel) >= Panels.NavigateParmsArray.size()) {
            // Growing is enough, as the added records start out fresh: with one record, panel 3
            // makes four. An existing record is reset by hand below instead.
            Panels.NavigateParmsArray.resize(static_cast<size_t>(panel) + 1);
            return;
        }
        NavigateParms& r = Panels.NavigateParmsArray[static_cast<size_t>(panel)];
        r.pDisp = nullptr;
        r.URL = r.Flags = r.TargetFrameName = r.PostData = r.Headers = Variant("");
        r.State = 0;
    } catch (...) {
        PanelReport("Error in CheckNavigateParmsElement - Index error", true, false);
    }
}

void SetURLBoxText(const Variant& text) {
    std::string t = text.asString();
    if (t.empty()) return;
    IPanelHost& h = Host();
    // Comparing with the last text alone is not enough, since the box may have been edited since.
    // When both match, nothing is written.
    if (t != Panels.LastURLBoxText || h.URLBoxText() != t) {
        Panels.LastURLBoxText = t;
        h.SetURLBoxText(t);
    }
}

// ---- deletion and shutdown ----

void RemoveViewMenuPanelEntry(std::int16_t panel) {
    IPanelHost& h = Host();
    int count = h.ViewPanelEntryCount();
    // Captions move down one place and the last entry is unloaded. With four entries and panel 1
    // leaving, entries 1 and 2 take the captions of 2 and 3, and entry 3 goes.
    for (int j = panel; j <= count - 2; ++j) h.SetViewPanelEntryCaption(j, h.ViewPanelEntryCaption(j + 1));
    h.UnloadViewPanelEntry(count - 1);
    if (h.ViewPanelEntryCount() == 1) h.SetViewWebPanelMenuEnabled(false);
}

void RemovePanelControls(std::int16_t controlIndex, std::int16_t panel) {
    // Host elements are keyed by control index and the menu entry by panel number, hence both
    // parameters. MapArray must still hold the departing panel when a caller looks up
    // controlIndex.
    IPanelHost& h = Host();
    Try([&] { lb::Call(h.Browser(controlIndex).get(), kRemove); });
    PanelDoEvents();
    Try([&] { h.UnloadBrowser(controlIndex); });
    Try([&] { h.UnloadThumbPicture(controlIndex); });
    for (PanelTimer t : {PanelTimer::ProgressUpdate, PanelTimer::PageFinished, PanelTimer::ResetUserClicked,
                         PanelTimer::UpdateSinkArray, PanelTimer::SingleMode, PanelTimer::DrawThumb,
                         PanelTimer::EnumLinks, PanelTimer::PageTimeout, PanelTimer::ClearPBar}) {
        // Disabled before unloading, so that a timer whose unload fails does not go on ticking.
        Try([&] { h.SetTimerEnabled(controlIndex, t, false); });
        Try([&] { h.UnloadTimer(controlIndex, t); });
    }
    Try([&] { RemoveViewMenuPanelEntry(panel); });
}

void RemoveGridRow(std::int16_t row) {
    IPanelHost& h = Host();
    // The last remaining row is kept, because one panel always stays in the grid.
    if (h.GridRows() > 1) h.GridRemoveRow(row);
    PanelDoEvents();
}

void RemoveMapping(std::int16_t panel) {
    try {
        if (panel < 0) RaiseError(kErrSubscript);
        // Drops the last entry rather than the panel's own, because RemoveSinkElement has already
        // moved the later ones down. Deleting panel 1 from 0, 1, 2, 3 leaves 0, 2, 3, 3 after the
        // shift and 0, 2, 3 after this. It must therefore follow RemoveSinkElement and run once
        // per deletion.
        if (static_cast<size_t>(panel) < Panels.MapArray.size()) Panels.MapArray.pop_back();
    } catch (...) {
        TrappedError e = CurrentError();
        PanelReport(std::string("Warning - Tabrelle may have become unstable due to an error in RemoveMapping, you may "
                                "need to restart Tabrelle:") +
                        kCrLf + "Error Number: " + std::to_string(e.number) + kCrLf + e.description,
                    true, false);
    }
}

namespace {
// A panel leaving the registry, and its document sinks, have no number.
void Lose(cSinkArrayClass& gone) {
    // FocusActiveElement tests for this -1 after its page reads to notice that its panel has left.
    gone.ElemNum = -1;
    Try([&] { gone.UpdateWebNum(); });
}
}  // namespace

void RemoveSinkElement(std::int16_t panel, bool refreshSinks) {
    try {
        if (panel < 0) RaiseError(kErrSubscript);
        if (panel >= PanelUBound()) {
            // Holding the object here keeps it alive after pop_back, so that Lose can still mark
            // it.
            auto gone = Panels.SinkArray.at(static_cast<size_t>(panel));
            gone->KillMe();
            Panels.SinkArray.pop_back();
            // Work still holding it finds no number of its own.
            Lose(*gone);
            gone.reset();
            PanelDoEvents();
            return;
        }
        // Work still holding the departing panel finds no number of its own
        // (the number is the next panel's once the loop has run).
        if (auto gone = Panels.SinkArray.at(static_cast<size_t>(panel))) Lose(*gone);
        const std::int16_t end = static_cast<std::int16_t>(PanelUBound() - 1);
        // Moves each later panel one place down. With panels 0 to 3 and panel 1 leaving, slot 1
        // takes panel 2 and slot 2 takes panel 3; slot 3 is then a duplicate, which the pop_back
        // after the loop drops.
        for (std::int16_t k = panel; k <= end; ++k) {
            Panel(k + 1).ClearDrawThumb();
            Panels.SinkArray[static_cast<size_t>(k)] = Panels.SinkArray[static_cast<size_t>(k) + 1];
            // The map moves in the same pass as the state object, so PanelBrowser(k) below already
            // finds the moved panel's own control.
            Panels.MapArray.at(static_cast<size_t>(k)) = Panels.MapArray.at(static_cast<size_t>(k) + 1);
            PanelDoEvents(2);
            cSinkArrayClass& s = Panel(k);
            // The number is corrected before UpdateWebNum passes it on to the panel's document
            // sinks.
            s.ElemNum = k;
            s.UpdateWebNum();
            s.SetBrowser(nullptr);
            s.SetBrowser(lb::Call(PanelBrowser(k).get(), kGetWebBrowser).asDispatch());
            if (refreshSinks) s.UpdateSinkArray();
        }
        Panels.SinkArray.pop_back();
        PanelDoEvents();
    } catch (...) {
        TrappedError e = CurrentError();
        PanelReport(std::string("Warning - Tabrelle may have become unstable due to an error in RemoveSinkElement, you "
                                "may need to restart Tabrelle:") +
                        kCrLf + "Error Number: " + std::to_string(e.number) + kCrLf + e.description,
                    true, false);
    }
}

void RunPendingChanges() {
    // Stops as soon as another change is under way; the guard of that change schedules a new run
    // when it ends.
    while (Panels.Changing == 0 && !Panels.PendingChanges.empty()) {
        // Copied and taken off the queue before it is carried out, since creating or deleting a
        // panel yields and can add requests, which may move the vector's contents.
        const PendingChange d = Panels.PendingChanges.front();
        Panels.PendingChanges.erase(Panels.PendingChanges.begin());
        if (d.kind == PendingChange::Kind::Create) {
            // Creations are dropped while the program closes, but queued deletions still run.
            if (Flags.AppClosing) continue;
            std::int16_t n = -1;
            bool made = false;
            try {
                made = AddWebBrowser(n, d.url, d.headers, false, d.postData);
            } catch (...) {
            }
            if (!made) PanelReport("Could Not Add New WebBrowser Panel", true, false);
            continue;
        }
        // The panel may have moved or gone since the request was queued; if it has gone, the
        // request lapses.
        const std::int16_t p = FindPanelById(d.id);
        if (p >= 0) DeleteBrowser(p, d.removeControls, d.adjustGrid, d.reselect, d.blankFirst);
    }
}

void DeleteBrowser(std::int16_t panel, bool removeControls, bool adjustGrid, bool reselect, bool blankFirst) {
    if (Panels.Changing > 0) {
        // A panel is being made or deleted and the registry is half changed:
        // this deletion waits for it, keyed by the panel's identity.
        if (panel >= 0 && panel <= PanelUBound() && Panels.SinkArray[static_cast<size_t>(panel)])
            Panels.PendingChanges.push_back(PendingChange{PendingChange::Kind::Delete,
                                                          Panels.SinkArray[static_cast<size_t>(panel)]->Id(),
                                                          removeControls, adjustGrid, reselect, blankFirst, {}, {}, {}});
        else if (panel < 0)
            PanelReport("Invalid nIndex Value in DeleteBrowser", true, false);
        return;
    }
    // Placed after the test of Changing, because the guard's own count would otherwise send each
    // deletion to the queue.
    ChangeGuard changing;
    // The active and previous pages, to find them again after the shift.
    std::uint64_t activeId = 0, previousId = 0;
    bool activeDeleted = false;
    // Panel 1's page moved into panel 0, which is then the panel shown.
    bool showFirst = false;
    try {
        IPanelHost& h = Host();
        if (panel > PanelUBound()) return;
        // The window needs at least one browser, so the last one is refused before anything is
        // changed.
        if (h.BrowserCount() == 1) {
            PanelReport("Cannot Remove ALL Browser Panels; One Browser Instance MUST remain at all times.", false,
                        false);
            return;
        }
        // If the look-up fails the Id stays 0, and the later search for that panel is skipped.
        Try([&] { activeId = Panel(Panels.ActivePanel).Id(); });
        Try([&] { previousId = Panel(PreviousPanel()).Id(); });
        activeDeleted = panel == Panels.ActivePanel;
        if (panel < 0) {
            PanelReport("Invalid nIndex Value in DeleteBrowser", true, false);
        } else {
            // Loading is stopped first, so that the page does not go on working while its panel is
            // taken apart.
            ComPtr<IDispatch> c = PanelBrowser(panel);
            lb::Call(c.get(), kStop);
            // Replaces the page with a blank one and yields, giving the old page time to unload
            // before its control goes.
            if (blankFirst) {
                Variant u("about:blank"), e1, e2, e3, e4;
                lb::Call(c.get(), kNavigate2,
                         {Variant::ByRef(&u), Variant::ByRef(&e1), Variant::ByRef(&e2), Variant::ByRef(&e3),
                          Variant::ByRef(&e4)});
                std::uint64_t id = Panel(panel).Id();
                PanelDoEvents(8);
                // The yields may have moved the panel, or taken it.
                panel = FindPanelById(id);
                if (panel < 0) return;
            }
            // The order matters: the controls are found through the map entry, RemoveSinkElement
            // then shifts both lists, and RemoveMapping drops the leftover last entry.
            if (panel > 0) {
                Panel(panel).Deleting = true;
                if (removeControls) {
                    Flags.DeletingBrowser = true;
                    RemovePanelControls(Panels.MapArray.at(static_cast<size_t>(panel)), panel);
                }
                Flags.DeletingBrowser = false;
                RemoveSinkElement(panel, true);
                RemoveMapping(panel);
                RemoveGridRow(panel);
                if (panel < PanelUBound()) Panel(panel).ClearThumbPBar();
                if (adjustGrid) h.AdjustGridWidth(false);
            } else {
                PanelReport(std::string("NOTE: The First Browser Panel cannot be removed... ") + kCrLf +
                                "Standby while the First Browser Panel is Navigated to the URL of the Second Browser "
                                "panel." +
                                kCrLf + "Then the Second Browser Panel will be removed.",
                            false, false);
                // Panel 0 stays in place and takes over the page of panel 1. The address has to be
                // read before panel 1's browser is removed.
                ComPtr<IDispatch> second = PanelBrowser(1);
                std::string url = lb::Get(second.get(), kLocationURL).asString();
                lb::Call(second.get(), kStop);
                if (removeControls) {
                    Flags.DeletingBrowser = true;
                    Panel(1).Deleting = true;
                    RemovePanelControls(Panels.MapArray.at(1), 1);
                }
                Flags.DeletingBrowser = false;
                RemoveSinkElement(1, false);
                RemoveMapping(1);
                RemoveGridRow(1);
                if (1 < PanelUBound()) Panel(1).ClearThumbPBar();
                if (adjustGrid) h.AdjustGridWidth(false);
                // Follows the removal of panel 1, so the page is not open in two panels at once.
                NavigatePanel(0, Variant(url), false, false, Variant(""));
                // Panel 0 still exists, so the branches for a vanished active panel must not run;
                // showFirst handles the selection instead.
                activeDeleted = false;
                showFirst = true;
            }
        }
        // Later panels moved down: the active and previous panels follow their pages.
        if (!activeDeleted && activeId) {
            // If panel 3 was active and panel 1 was deleted, the Id is now found at 2, and the
            // active number follows it.
            std::int16_t p = FindPanelById(activeId);
            if (p >= 0) Panels.ActivePanel = p;
        }
        if (previousId) {
            std::int16_t p = FindPanelById(previousId);
            if (p >= 0) PreviousPanel() = p;
        }
        if (PreviousPanel() > PanelUBound()) PreviousPanel() = PanelUBound();
        if (showFirst) {
            // Panel 0 becomes active; the pane shows it, whichever panel was
            // in front before (the one before it becomes the previous one).
            if (Panels.ActivePanel < 0 || Panels.ActivePanel > PanelUBound()) Panels.ActivePanel = 0;
            // During closing only the number is set, without refreshing a window that is going
            // away.
            if (Flags.AppClosing) Panels.ActivePanel = 0;
            else SelectPanel(0);
        }
        // When the active panel was the one deleted, the panel viewed before it takes its place.
        if (reselect && activeDeleted) {
            if (panel == 0 && PreviousPanel() == 0) SelectPanel(1);
            else SelectPanel(PreviousPanel());
        } else if (activeDeleted && !Flags.AppClosing) {
            // The active page went without a reselection: show a panel that exists.
            SelectPanel(Panels.ActivePanel > PanelUBound() ? PanelUBound() : Panels.ActivePanel);
        }
        // Needed again because SelectPanel stores the old active number as the previous one. If
        // panel 3 was active and last, that leaves 3 while the last panel is now 2, and this makes
        // it 2.
        if (PreviousPanel() > PanelUBound()) PreviousPanel() = PanelUBound();
        // With one panel left there is nothing to close or rotate, so those commands are disabled
        // and a running rotation is stopped on panel 0.
        if (h.BrowserCount() == 1) {
            Try([&] { h.SetItemEnabled("cbRightBoxClose", false); });
            Try([&] { h.SetItemEnabled("Toolbar1:StartRotating", false); });
            Try([&] { h.SetItemEnabled("cbCloseAllPanels", false); });
            Panel(0).BlitLittleButton(true);
            if (h.RotationTimerEnabled()) {
                h.SetRotationTimerEnabled(false);
                SelectPanel(0);
                h.SetGridCurrentCell(0, 0);
                Panel(0).ThumbOutline(255, true, -1);
            }
        }
        if (Steps().ShowRotationStatus) Steps().ShowRotationStatus();
        // Keeps the two numbers apart where possible, falling back to panel 0 as the one to return
        // to.
        if (PreviousPanel() == Panels.ActivePanel) PreviousPanel() = 0;
        Panel(Panels.ActivePanel).ThumbOutline(255, true, -1);
        // Moves the keyboard focus in three stages: to the host control, to the browser inside it,
        // then to the page's active element.
        if (reselect) {
            std::int16_t c = Panels.MapArray.at(static_cast<size_t>(Panels.ActivePanel));
            h.FocusBrowser(c);
            ComPtr<IDispatch> b = h.Browser(c);
            lb::Call(b.get(), kActivateInPlace);
            lb::Call(b.get(), kSetFocusHTMLActiveElement);
        }
    } catch (...) {
        // The exception may have come between setting and clearing this flag, and it must not stay
        // set after the deletion ends.
        Flags.DeletingBrowser = false;
        TrappedError e = CurrentError();
        // A subscript error ends the deletion without the warning; it is what look-ups raise when
        // a panel or its browser no longer exists.
        if (e.number == kErrSubscript) return;
        PanelReport(std::string("Warning - Tabrelle may have become unstable due to an error in DeleteBrowser, you may "
                                "need to restart Tabrelle:") +
                        kCrLf + "Error Number: " + std::to_string(e.number) + kCrLf + e.description,
                    true, false);
    }
}

void DisablePanelControls() {
    // Stops the timers but leaves all elements loaded. The first error ends the whole loop, so
    // later panels may keep theirs running.
    try {
        IPanelHost& h = Host();
        for (std::int16_t p = 0; p <= PanelUBound(); ++p) {
            PanelDoEvents(2);
            std::int16_t c = Panels.MapArray.at(static_cast<size_t>(p));
            for (PanelTimer t : {PanelTimer::ProgressUpdate, PanelTimer::PageFinished, PanelTimer::ResetUserClicked,
                                 PanelTimer::DrawThumb, PanelTimer::PageTimeout, PanelTimer::SingleMode,
                                 PanelTimer::UpdateSinkArray, PanelTimer::EnumLinks, PanelTimer::ClearPBar})
                h.SetTimerEnabled(c, t, false);
            PanelDoEvents(2);
        }
    } catch (...) {
    }
}

void ClosePanelsOnExit() {
    // Panel 0 is the one that stays, so it is selected first and the deletions below need no
    // reselection.
    SelectPanel(0);
    // Runs from the end down, so that no deletion has to shift other panels. Panel 0 is left for
    // ReleaseSinkArray.
    for (std::int16_t p = PanelUBound(); p >= 1; --p) {
        DeleteBrowser(p, true, false, false, false);
        PanelDoEvents();
    }
}

void ReleaseSinkArray() {
    for (std::int16_t p = PanelUBound(); p >= 0; --p) {
        // The local shared_ptr keeps the object alive through KillMe. The slot is emptied before
        // the yield, so a handler running there does not find the panel.
        auto s = Panels.SinkArray[static_cast<size_t>(p)];
        if (s) s->KillMe();
        Panels.SinkArray[static_cast<size_t>(p)].reset();
        PanelDoEvents();
    }
    Panels.SinkArray.clear();
    Panels.PendingChanges.clear();
    // Nothing of a page outlives the panels (its module may be gone by exit).
    Panels.ContextElement = nullptr;
    // The records themselves stay; only their references to browser objects are released.
    for (auto& r : Panels.NavigateParmsArray) r.pDisp = nullptr;
}

}  // namespace tabrelle
