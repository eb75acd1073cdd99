/*
 * Sets up and tears down the state object of one web panel, and gives the rest of the program
 * guarded access to the panel's browser, document sinks, links and navigation state. Calls about a
 * document take its index, fetch the sink from the panel's list and run the request on it; errors
 * are trapped at the member's edge, reported through ReportTrapped and turned into an empty or
 * zero result, with a few members that fail silently or let the error out. Two identities run side
 * by side: ElemNum is the panel's current position and can change, while id_ stays fixed and is
 * what timers are looked up by. KillMe empties the lists and lowers their flags, and the
 * destructor runs it again.
 */
#include "app/panels/cSinkArrayClass.h"

#include <wx/app.h>

#include <atomic>
#include <cmath>

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/utilities.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "app/sinks/CustomWB.h"
#include "app/sinks/cClassOIESink.h"
#include "platform/com/server.h"

namespace tabrelle {

namespace {
// Starts at 1, so 0 is not the first id handed out; being atomic, the counter gives two panels
// different ids even when they are made at the same time.
std::atomic<std::uint64_t> g_nextId{1};
constexpr const char* kCrLf = "\r\n";
}  // namespace

// The table is built on the first call and handed out by reference, so a step replaced here
// changes for all panels at once. Steps not filled in below stay empty and have to be tested
// before they are called.
PanelSteps& Steps() {
    static PanelSteps steps = [] {
        PanelSteps s;
        s.PageFinishedLoading = [](cSinkArrayClass& p) { p.PageFinishedLoading(); };
        s.UpdateCountdownCaption = UpdateCountdownCaption;
        s.ShowAutoLoadingStatus = ShowAutoLoadingStatus;
        s.UpdateNavButtons = UpdateNavButtons;
        s.ShowRotationStatus = ShowRotationStatus;
        return s;
    }();
    return steps;
}

// Called from inside a catch block, because the error is not passed in: CurrentError is asked for
// it. For error 91 the middle line of the report reads "Error #: 91".
void ReportTrapped(const std::string& label) {
    TrappedError e = CurrentError();
    PanelReport(label + kCrLf + "Error #: " + std::to_string(e.number) + kCrLf + e.description, true, false);
}

// The id is taken before the try block, so even a panel whose set-up fails has its own. A failure
// part way is reported and not rethrown: the object still exists, with the remaining members at
// their header defaults. BrowserWrapper can therefore be null, which is why its users test it.
cSinkArrayClass::cSinkArrayClass() : id_(g_nextId++) {
    try {
        Dying = DyingResetToggle = SinkRefreshDue = false;
        // One blank entry each, in step with fwbkDimensioned starting as true: the upper bound of
        // both lists is 0 on a new panel, not -1.
        BackwardURLsArray.assign(1, FWBKEntry{});
        ForwardURLsArray.assign(1, FWBKEntry{});
        BrowserWrapper = std::make_shared<CustomWB>();
        com::CreateObject("ImageControl.ImageControl", &ThumbImage);
        // The countdown and the interval start from the same setting.
        SecondTimer = ReloadInterval = Settings.SingleModeTimer;
        SizeChangeThreshold = Settings.SizeChangeThreshold;
        TextSizeChangeOnly = Settings.TextSizeChangeOnly;
        ChangeMode = TextSizeChangeOnly ? ", Mode: Text Only" : ", Mode: Complete";
        // The button-face colour needs the toolkit.
        ThumbOutlineColor = wxTheApp ? TranslateOleColor(0x8000000Fu) : 0;
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass Class Initialization Module");
    }
}

cSinkArrayClass::~cSinkArrayClass() {
    // Must come before KillMe, whose timer calls then return at once in SetPanelTimer instead of
    // looking for a panel that is no longer registered. Exceptions are swallowed below because one
    // leaving a destructor would end the program.
    destroying_ = true;
    try {
        KillMe();
    } catch (...) {
    }
    // KillMe leaves the thumbnail image alone, so it is let go here.
    ThumbImage = nullptr;
}

void cSinkArrayClass::SetPanelTimer(int timer, bool enabled) {
    IPanelHost* host = PanelHost();
    // A panel being destroyed has left the registry, and its elements went
    // with its deletion.
    if (!host || destroying_) return;
    // The panel's own elements, found by its identity: once it has left the
    // registry (work still running holds it), its old number and that
    // number's elements belong to the panel that moved down into it.
    const std::int16_t p = FindPanelById(id_);
    // A negative number means the id is not registered. MapArray then translates the panel number
    // into the element whose timer is switched.
    if (p < 0 || static_cast<size_t>(p) >= Panels.MapArray.size()) return;
    host->SetTimerEnabled(Panels.MapArray[static_cast<size_t>(p)], static_cast<PanelTimer>(timer), enabled);
}

void cSinkArrayClass::CheckPanelNumber(std::int16_t panel, const char* member) {
    if (panel == ElemNum) return;
    PanelReport(std::string("Error - Index and MyElemNum not equal in ") + member, true, false);
    ElemNum = panel;
}

// ---- binding, renumbering, tear-down ----

void cSinkArrayClass::SetBrowser(const ComPtr<IDispatch>& browser) {
    try {
        // Raised inside the try block, so a missing wrapper ends up as a report and the caller
        // sees no exception.
        if (!BrowserWrapper) RaiseError(91);
        BrowserWrapper->SetBrowser(browser, ElemNum);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass SetBrowser Module");
    }
}

// Run after ElemNum has changed: it copies the new number down to the sinks and the wrapper. In a
// panel with ElemNum 2 and three sinks, the sinks get WebNum 0, 1 and 2, and ElemNum 2 each.
void cSinkArrayClass::UpdateWebNum() {
    try {
        for (std::int16_t i = 0; i <= UboundSink_Array(); ++i) {
            // Sink makes an unbound sink for an empty slot, so this walk also fills gaps in the
            // list.
            cClassOIESink& s = Sink(i);
            // Both numbers are stored before the sink's own UpdateWebNum runs, so that it works
            // from the new values.
            s.WebNum = i;
            s.ElemNum = ElemNum;
            s.UpdateWebNum();
        }
        if (BrowserWrapper) BrowserWrapper->ElemNum = ElemNum;
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass UpdateWebNum Module");
    }
}

// Can be run more than once: after the first full pass the wrapper is null and the bounds are -1,
// so a repeat finds nothing left to unbind. Dying goes up first, so code reached during the
// tear-down can already see it.
void cSinkArrayClass::KillMe() {
    Dying = true;
    IPanelHost* host = PanelHost();
    if (host && host->IsLoaded()) {
        for (PanelTimer t : {PanelTimer::ResetUserClicked, PanelTimer::UpdateSinkArray, PanelTimer::SingleMode,
                             PanelTimer::DrawThumb}) {
            // Trapped per timer, so a failure with one does not keep the others from being
            // switched off.
            try {
                SetPanelTimer(static_cast<int>(t), false);
            } catch (...) {
            }
        }
        if (BrowserWrapper) {
            try {
                // Marked before the browser is detached, so the wrapper already knows it is going
                // when SetBrowser receives null.
                BrowserWrapper->Dying = true;
                BrowserWrapper->SetBrowser(nullptr, ElemNum);
            } catch (...) {
            }
            // Outside the try block: the panel's reference is dropped even when detaching failed.
            BrowserWrapper.reset();
        }
        // Runs from the highest index down with the bound read once, so a list that shrinks from
        // its end does not upset the indexes still to come.
        for (std::int16_t i = UboundSink_Array(); i >= 0; --i) oIEKill_Elem(i);
    }
    // Each list is cleared together with its flag; from here the upper bounds read -1 and loops
    // over them do not run.
    oIESinkArray.clear();
    sinkArrayDimensioned = false;
    LinksArray.clear();
    linksDimensioned = false;
    BackwardURLsArray.clear();
    ForwardURLsArray.clear();
    fwbkDimensioned = false;
}

// Unlike the neighbouring members, both forms let error 91 out to the caller when the wrapper is
// missing, so callers need their own handler.
bool cSinkArrayClass::DocFinished() const {
    if (!BrowserWrapper) RaiseError(91);
    return BrowserWrapper->DocFinished;
}
void cSinkArrayClass::DocFinished(bool value) {
    if (!BrowserWrapper) RaiseError(91);
    BrowserWrapper->DocFinished = value;
}

ComPtr<IDispatch> cSinkArrayClass::WebBrowser() {
    try {
        if (!BrowserWrapper) RaiseError(91);
        return BrowserWrapper->GetBrowser();
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass WebBrowser Module");
        // Null stands for a failure here, so callers test the result before using it.
        return nullptr;
    }
}

void cSinkArrayClass::SetDownloadControlFlags() {
    try {
        if (!BrowserWrapper) RaiseError(91);
        BrowserWrapper->SetDownloadFlagsFromMenu();
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass SetDownloadControlFlags Module");
    }
}

// ---- per-document forwards ----

std::int16_t cSinkArrayClass::ScriptCount(std::int16_t document) {
    try {
        // Called for its index check: a document outside the list raises a subscript error, which
        // is reported below. The result is 0 either way.
        Sink(document);
        return 0;  // the sink records no script elements yet
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass  Script Count Module");
        return 0;
    }
}

std::string cSinkArrayClass::ScriptOuterHTML(std::int16_t document, std::int16_t script) {
    try {
        return Sink(document).ScriptOuterHTML(script);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass Get ScriptOuterHTML Module ");
        return "";
    }
}

namespace {
// Runs f and, if it throws, reports under the label and returns a value-initialised result: an
// empty string for the text reads, nothing at all for the void calls. The expression
// decltype(f())() is valid for void too, so one template serves both.
template <class F>
auto Forward(const char* label, F f) -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        ReportTrapped(label);
        return decltype(f())();
    }
}
}  // namespace

// The shared pointer from SinkHeld lives until the end of the full expression, so the sink
// outlasts the read even if an event empties the list meanwhile. The lambda returns the text by
// value, before that hold ends. The forwards below work the same way.
std::string cSinkArrayClass::oIESinkNameProp(std::int16_t d) {
    return Forward("Error: SinkArrayClass SinkNameProp Module", [&] { return SinkHeld(d)->DocNameProp(); });
}
std::string cSinkArrayClass::oIESinkTitle(std::int16_t d) {
    return Forward("Error: SinkArrayClass SinkTitle Module", [&] { return SinkHeld(d)->DocTitle(); });
}
std::string cSinkArrayClass::oIESinkDocElemOuterHTML(std::int16_t d) {
    return Forward("Error: SinkArrayClass SinkDocElemOuterHTML Module", [&] { return SinkHeld(d)->DocElemOuterHTML(); });
}
std::string cSinkArrayClass::oIESinkDocOuterText(std::int16_t d) {
    return Forward("Error: SinkArrayClass SinkdocOuterText Module", [&] { return SinkHeld(d)->DocOuterText(); });
}
std::string cSinkArrayClass::oIESinkDocBodyTag(std::int16_t d) {
    return Forward("Error: SinkArrayClass SinkDocBodyTab Module", [&] { return SinkHeld(d)->DocBodyTagName(); });
}
void cSinkArrayClass::oIESinkDocSetFocus(std::int16_t d) {
    Forward("Error: SinkArrayClass SinkDocSetFocus Module", [&] { SinkHeld(d)->DocSetFocus(); });
}
void cSinkArrayClass::oIESinkDocProp(std::int16_t d) {
    Forward("Error: SinkArrayClass SinkDocProp Module", [&] { SinkHeld(d)->FrameProperties(); });
}

bool cSinkArrayClass::ActiveElementHasHref() {
    try {
        ComPtr<IDispatch> active = SinkHeld(FrameUserClicked)->ActiveElem();
        // Stored before the null test, so a document without an active element clears the previous
        // context element. If the sink lookup or the read throws, the previous one stays.
        Panels.ContextElement = active;
        if (!active) return false;
        Variant v;
        // Only the success of the read counts, not the value: an element whose href is an empty
        // string still gives true. Failures give false without a report, as having no href is an
        // ordinary answer here.
        return SUCCEEDED(com::GetProperty(active.get(), "href", &v));
    } catch (...) {
        return false;
    }
}

std::string cSinkArrayClass::oIESinkURL(std::int16_t document) {
    try {
        return SinkHeld(document)->DocURL();
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass SinkURL Module");
        return "";
    }
}

std::string cSinkArrayClass::oIESinkFrameName(std::int16_t document) {
    try {
        return SinkHeld(document)->FrameName;
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass SinkFrameName Module");
        return "";
    }
}

std::int16_t cSinkArrayClass::oIESinkPercentDone(std::int16_t document) {
    try {
        // nearbyint follows the current rounding mode, by default to nearest with halves going to
        // the even number: 62.5 gives 62 and 63.5 gives 64.
        return static_cast<std::int16_t>(std::nearbyint(SinkHeld(document)->PercentDone()));
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass SinkPercentDon Module");
        return 0;
    }
}

bool cSinkArrayClass::oIESinkIsNothing(std::int16_t document) {
    try {
        return SinkHeld(document)->Is_pDispNothing();
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass SinkIsNothing Module");
        // False is also the answer after a trapped error, so by itself it does not prove that the
        // document is bound.
        return false;
    }
}

// ---- upper bounds and counts ----

std::int16_t cSinkArrayClass::UboundSink_Array() const {
    // Highest valid index, not the count: three sinks give 2. An undimensioned list and an empty
    // one both give -1, so a loop running from 0 up to and including the bound is skipped.
    return sinkArrayDimensioned ? static_cast<std::int16_t>(oIESinkArray.size()) - 1 : -1;
}
std::int16_t cSinkArrayClass::UboundLinksArray() const {
    return linksDimensioned ? static_cast<std::int16_t>(LinksArray.size()) - 1 : -1;
}
std::int16_t cSinkArrayClass::UboundBackwardURLs_Array() const {
    // Back and forward lists share the one flag, so both bounds become -1 together when it is
    // lowered.
    return fwbkDimensioned ? static_cast<std::int16_t>(BackwardURLsArray.size()) - 1 : -1;
}
std::int16_t cSinkArrayClass::UboundForwardURLs_Array() const {
    return fwbkDimensioned ? static_cast<std::int16_t>(ForwardURLsArray.size()) - 1 : -1;
}

// Counts the sinks that are bound and have a non-empty address. The bound is read again on each
// pass because the list may shrink while a page is being read. A failure returns -1 without a
// report, which keeps it apart from a true count of 0.
std::int16_t cSinkArrayClass::ArrayCount() {
    try {
        std::int16_t n = 0;
        for (std::int16_t i = 0; i <= UboundSink_Array(); ++i) {
            // Held: its reads let events run, and a navigation among them
            // empties the list.
            const std::shared_ptr<cClassOIESink> s = SinkHeld(i);
            if (!s->IsSinkNothing() && !s->DocURL().empty()) ++n;
        }
        return n;
    } catch (...) {
        return -1;
    }
}

// Searches the sinks for the window handle but returns the panel's number, not the sink's index.
// No match gives -1, a trapped error 0.
std::int16_t cSinkArrayClass::ElemNum_by_Hwnd(std::uintptr_t h) {
    try {
        for (std::int16_t i = 0; i <= UboundSink_Array(); ++i)
            if (Sink(i).hwnd() == h) return ElemNum;
        return -1;
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ElemNum_By_hWnd Module");
        return 0;
    }
}

std::string cSinkArrayClass::ReloadSuffix() {
    try {
        // With ReloadCounter at 3 the text begins ", Reloads = 3 | Timer = "; the leading comma
        // lets it follow other text directly.
        return ", Reloads = " + std::to_string(ReloadCounter) + " | Timer = " + FormatMinSec(ReloadInterval) +
               " (Min:Sec) ";
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass Get ReloadSuffix Module ");
        return "";
    }
}

namespace {
// Shared bounds check and trap for the link readers below. The links[0] in the return type is
// never evaluated, so an empty list does no harm there. On failure the result is an empty string
// or false, depending on the field.
template <class F>
auto LinkField(std::vector<LinkRecord>& links, bool dimensioned, std::int16_t i, const char* label, F f)
    -> decltype(f(links[0])) {
    try {
        // An undimensioned list counts as out of range, just like a negative or too large index,
        // and all three raise the same subscript error.
        if (!dimensioned || i < 0 || static_cast<size_t>(i) >= links.size()) RaiseError(kErrSubscript);
        return f(links[static_cast<size_t>(i)]);
    } catch (...) {
        ReportTrapped(label);
        return {};
    }
}
}  // namespace

// The lambdas return copies, so the caller's text stays valid when LinksArray is rebuilt or
// cleared later.
std::string cSinkArrayClass::Links_hRef(std::int16_t i) {
    return LinkField(LinksArray, linksDimensioned, i, "Error: SinkArrayClass Links_hRef Module",
                     [](LinkRecord& r) { return r.hRef; });
}
std::string cSinkArrayClass::Links_Text(std::int16_t i) {
    return LinkField(LinksArray, linksDimensioned, i, "Error: SinkArrayClass Links_Text Module",
                     [](LinkRecord& r) { return r.Text; });
}
std::string cSinkArrayClass::Links_ParentURL(std::int16_t i) {
    return LinkField(LinksArray, linksDimensioned, i, "Error: SinkArrayClass Links_ParentURL Module",
                     [](LinkRecord& r) { return r.ParentURL; });
}
std::string cSinkArrayClass::Links_Caption(std::int16_t i) {
    return LinkField(LinksArray, linksDimensioned, i, "Error: SinkArrayClass Links_Caption Module",
                     [](LinkRecord& r) { return r.Caption; });
}
bool cSinkArrayClass::Links_IsSSImage(std::int16_t i) {
    return LinkField(LinksArray, linksDimensioned, i, "Error: SinkArrayClass Links_IsSSImage Module",
                     [](LinkRecord& r) { return r.IsSSImage; });
}

// ---- navigation ----

void cSinkArrayClass::ReloadCurrentURL() {
    try {
        // A local copy is passed, so nothing done to the argument can change the panel's own
        // number.
        std::int16_t p = ElemNum;
        ReloadPanel(p);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass ReloadCurrentURL Module");
    }
}

void cSinkArrayClass::NavHome() {
    try {
        // Raised before PrepareNavigation, so the navigation already counts as the user's own
        // while it is being prepared.
        UserClicked = UserClickedToggle = true;
        PrepareNavigation(ElemNum);
        // Set after PrepareNavigation and before the browser call: whatever the preparation left
        // in these fields is overwritten, and events fired by the call see the new values.
        NavigateType = 99;
        NavigateJump = 0;
        LoadedURL.clear();
        latebound::Call(PanelBrowser(ElemNum).get(), 15);
    } catch (...) {
        ReportTrapped("Error: SinkArrayClass NavHome Module");
    }
}

// A size of 0 never raises a size-change alert, so after this no alert comes until both a base and
// a current size have been measured again.
void cSinkArrayClass::reSetCounters() { BaseSize = CurrentSize = BaseTextSize = CurrentTextSize = 0; }

void cSinkArrayClass::sub_bUserClicked() {
    PopUpWindow = UserClicked = UserClickedToggle = true;
    // Switched off and on again so that a repeated click starts the waiting time over instead of
    // using up what was left of the earlier one.
    SetPanelTimer(static_cast<int>(PanelTimer::ResetUserClicked), false);
    SetPanelTimer(static_cast<int>(PanelTimer::ResetUserClicked), true);
}

void cSinkArrayClass::Timer_ResetUserClicked() {
    // During a navigation the click flags are kept, so the page being loaded is still treated as
    // the user's choice. PopUpWindow, which sub_bUserClicked also sets, is not lowered here.
    if (!Navigating) UserClicked = UserClickedToggle = false;
}

// ---- steps of later work ----

void cSinkArrayClass::enumLinksMenu() {
    // Tested first because calling an empty std::function throws; while the step is unset the call
    // does nothing.
    if (Steps().enumLinksMenu) Steps().enumLinksMenu(*this);
}
void cSinkArrayClass::ToggleSSButton() {
    if (Steps().ToggleSSButton) Steps().ToggleSSButton(*this);
}

}  // namespace tabrelle
