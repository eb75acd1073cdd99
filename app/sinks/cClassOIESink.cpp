#include "app/sinks/cClassOIESink.h"

#include <cmath>

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/panels/latebound.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "app/sinks/newwindow.h"
#include "platform/com/object.h"
#include "platform/webkit/webbrowser.h"
#include "platform/winui/keystate.h"

namespace tabrelle {

namespace lb = latebound;

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr DISPID kLocationURL = 3, kGetApplication = 34;
}  // namespace

class cClassOIESink::EventSink final : public com::DispatchObject {
public:
    explicit EventSink(cClassOIESink* owner) : DispatchObject(webbrowser::DIID_DWebBrowserEvents2), owner_(owner) {}
    void Detach() { owner_ = nullptr; }
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>& a, Variant*, EXCEPINFO*) override {
        cClassOIESink* o = owner_;
        if (!o) return S_OK;
        if (id == webbrowser::evt::NewWindow2 && a.size() >= 2) {
            // The engine needs the answer before anything else may run.
            EngineNotificationScope scope;
            o->m_oWbSink_NewWindow2(a[0].deref(), a[1].deref());
        } else if (id == webbrowser::evt::ProgressChange && a.size() >= 2) {
            o->m_oWbSink_ProgressChange(a[0].deref().asI4(), a[1].deref().asI4());
        }
        return S_OK;
    }

private:
    cClassOIESink* owner_;
};

cClassOIESink::cClassOIESink() = default;
cClassOIESink::~cClassOIESink() { Unhook(); }

void cClassOIESink::Unhook() {
    if (browser_ && events_) com::Unadvise(browser_.get(), webbrowser::DIID_DWebBrowserEvents2, cookie_);
    if (events_) events_->Detach();
    events_ = nullptr;
    browser_ = nullptr;
    cookie_ = 0;
}

void cClassOIESink::SetBrowser(const ComPtr<IDispatch>& browser, std::int32_t value, const Variant& targetFrame,
                               std::int16_t webNum, std::int16_t elemNum) {
    Unhook();
    m_oWbTemp = nullptr;
    value_ = value;
    FrameName = TargetFrameName = targetFrame.isEmpty() || targetFrame.isMissing() ? "" : targetFrame.asString();
    WebNum = webNum;
    ElemNum = elemNum;
    if (!browser) return;
    browser_ = browser;
    auto sink = com::MakeObject<EventSink>(this);
    DWORD cookie = 0;
    // A frame's browser object may have no events of its own.
    if (SUCCEEDED(com::Advise(browser.get(), webbrowser::DIID_DWebBrowserEvents2, static_cast<IDispatch*>(sink.get()),
                              &cookie))) {
        events_ = sink;
        cookie_ = cookie;
    }
}

void cClassOIESink::KillMe() {
    try {
        Unhook();
        m_oWbTemp = nullptr;
    } catch (...) {
    }
}

bool cClassOIESink::IsSinkNothing() {
    if (!browser_) return true;
    try {
        return !lb::GetNamed(browser_.get(), "Document").asDispatch();
    } catch (...) {
        return true;
    }
}

std::uintptr_t cClassOIESink::hwnd() const { return reinterpret_cast<std::uintptr_t>(browser_.get()); }

std::string cClassOIESink::DocURL() {
    try {
        return browser_ ? lb::GetNamed(browser_.get(), "LocationURL").asString() : "";
    } catch (...) {
        return "";
    }
}

ComPtr<IDispatch> cClassOIESink::DocGetObject() {
    try {
        return browser_ ? lb::GetNamed(browser_.get(), "Document").asDispatch() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

namespace {
// A property of the document, or of one of its objects by name, as text.
std::string DocText(IDispatch* doc, const char* object, const char* name) {
    if (!doc) RaiseError(91);
    ComPtr<IDispatch> from(doc);
    if (object) from = lb::GetNamed(doc, object).asDispatch();
    return lb::GetNamed(from.get(), name).asString();
}
}  // namespace

std::string cClassOIESink::DocNameProp() {
    try {
        return DocText(DocGetObject().get(), nullptr, "nameProp");
    } catch (...) {
        ReportTrapped("ClassOIESink: DocNameProp Module.");
        return "";
    }
}

void cClassOIESink::updateDocObjects(bool) {
    if (DocBodyTagName() == "FRAMESET") FrameName = "FRAMESET";
    else if (FrameName == "FRAMESET") FrameName = TargetFrameName;
}

std::string cClassOIESink::DocTitle() { return DocText(DocGetObject().get(), nullptr, "title"); }

std::string cClassOIESink::DocElemOuterHTML() {
    return DocText(DocGetObject().get(), "documentElement", "outerHTML");
}

std::string cClassOIESink::DocOuterText() { return DocText(DocGetObject().get(), "body", "outerText"); }

std::string cClassOIESink::DocBodyTagName() {
    try {
        return DocText(DocGetObject().get(), "body", "tagName");
    } catch (...) {
        return "";
    }
}

ComPtr<IDispatch> cClassOIESink::ActiveElem() {
    ComPtr<IDispatch> doc = DocGetObject();
    if (!doc) RaiseError(91);
    return lb::GetNamed(doc.get(), "activeElement").asDispatch();
}

void cClassOIESink::DocSetFocus() {
    ComPtr<IDispatch> doc = DocGetObject();
    if (!doc) RaiseError(91);
    lb::CallNamed(lb::GetNamed(doc.get(), "parentWindow").asDispatch().get(), "focus");
}

void cClassOIESink::FrameProperties() {
    constexpr std::int32_t kProperties = 28;
    ComPtr<IDispatch> doc = DocGetObject();
    if (!doc) RaiseError(91);
    ComPtr<IDispatch> target;
    if (FAILED(doc->QueryInterface(webbrowser::IID_IOleCommandTarget, target.put_void())) || !target) RaiseError(91);
    if (lb::CallNamed(target.get(), "QueryStatus", {Variant(kProperties)}).asI4() & 2)
        lb::CallNamed(target.get(), "Exec", {Variant(kProperties)});
    else
        PanelReport("The Properties Command is not currently available.", false, false);
}

std::string cClassOIESink::ScriptOuterHTML(std::int16_t) {
    // No script element is recorded yet.
    RaiseError(kErrSubscript);
}

std::int16_t cClassOIESink::ReadyState() {
    return browser_ ? static_cast<std::int16_t>(lb::GetNamed(browser_.get(), "ReadyState").asI4()) : 0;
}

double cClassOIESink::PercentOf(std::int32_t progress, std::int32_t progressMax) {
    if (progressMax < 1) return 0;
    if (progress == -1) return 100;
    double p = std::nearbyint(static_cast<double>(progress) / progressMax * 100.0);
    return p > 100 ? 100 : p;
}

void cClassOIESink::m_oWbSink_ProgressChange(std::int32_t progress, std::int32_t progressMax) {
    percentDone_ = PercentOf(progress, progressMax);
}

void cClassOIESink::ResetNavigationState() {
    cSinkArrayClass& opener = Panel(ElemNum);
    opener.Navigating = false;
    if (opener.DyingResetToggle) {
        opener.DyingResetToggle = false;
        opener.Dying = false;
    }
    Stopped = false;
    opener.OnStopFired = false;
}

namespace {
// Makes the window's panel and hands its browser over; false when no panel
// could be made.
bool MakeWindowPanel(cSinkArrayClass& opener, Variant& ppDisp, Variant& Cancel) {
    std::int16_t n = 0;
    if (!AddWebBrowser(n, Variant(std::string()), Variant(std::string()), true)) return false;
    PanelDoEvents();
    opener.OpenedNewWindow = true;
    cSinkArrayClass& made = Panel(n);
    made.JustMade = made.UserClicked = made.UserClickedToggle = true;
    Flags.OpenInNewPanelRequested = false;
    Flags.ScriptNavigationSeen = false;
    ppDisp.set(lb::Call(PanelBrowser(n).get(), kGetApplication));
    Cancel.set(Variant(false));
    // The yields and what follows them run once the engine has its answer.
    AfterIdleForPanel(made, [](std::int16_t p) {
        PanelDoEvents(4);
        std::int16_t now = p;
        try {
            Panel(now).ForceResize = true;
        } catch (...) {
        }
    });
    return true;
}
}  // namespace

void cClassOIESink::m_oWbSink_NewWindow2(Variant& ppDisp, Variant& Cancel) {
    try {
        IPanelHost* h = PanelHost();
        cSinkArrayClass& opener = Panel(ElemNum);
        opener.Navigating = false;
        bool bypassed = false;
        if (Settings.StopNewWindow) {
            const size_t ub = Settings.PopUpBypassURLs.size();
            std::string location = lb::Get(PanelBrowser(ElemNum).get(), kLocationURL).asString();
            CWinInet_URL parts;
            if (!parts.CrackUrl(location)) {
                TrappedError e{0, ""};
                PanelReport(std::string("Error getting Browser Location URL Host Name in NewWindow Module") + kCrLf +
                                "Error Number:" + std::to_string(e.number) + kCrLf + e.description,
                            true, false);
            } else if (!BypassBaseDomain(parts.HostHame()).empty()) {
                for (size_t i = 0; i < ub && i < Settings.PopUpBypassURLs.size(); ++i) {
                    if (!BypassListMatches(parts.HostHame(), Settings.PopUpBypassURLs[i])) continue;
                    ResetNavigationState();
                    if (h) h->SetStatusPanelText(6, "Stop PopUps: ON+");
                    opener.UserClicked = opener.UserClickedToggle = false;
                    opener.ResetButtons_and_Menus();
                    if (MakeWindowPanel(opener, ppDisp, Cancel)) return;
                    PanelReport("Could Not add New Web Browser Panel instance in NewWindow2 - Bypass URL", true, false);
                    ResetNavigationState();
                    ppDisp.set(m_oWbTemp ? Variant(m_oWbTemp) : Variant(static_cast<IDispatch*>(nullptr)));
                    Cancel.set(Variant(true));
                    bypassed = false;
                }
            }
        }
        // The keys of the action that opened the window (the engine sets them).
        NewWindowQuery q;
        q.bypassMatch = bypassed;
        q.shift = (winui::GetAsyncKeyState(winui::VK_SHIFT) & 0x8000) != 0;
        q.ctrl = (winui::GetAsyncKeyState(winui::VK_CONTROL) & 0x8000) != 0;
        q.scriptClick = opener.JavaScriptClick;
        q.stopNewWindow = Settings.StopNewWindow;
        q.newWindowsAllowed = Flags.NewWindowsAllowed;
        if (!(q.scriptClick && q.shift) && Flags.ScriptNavigationSeen) {
            Flags.ScriptNavigationSeen = false;
            opener.UserClickedToggle = true;
        }
        q.userClicked = opener.UserClicked;
        NewWindowDecision d = DecideNewWindow(q);
        switch (d.outcome) {
            case NewWindowOutcome::ReplayClick:
                opener.JavaScriptClick = false;
                ppDisp.set(Variant(static_cast<IDispatch*>(nullptr)));
                Cancel.set(Variant(true));
                if (h) h->StartLinkClickTimer(10);
                ResetNavigationState();
                return;
            case NewWindowOutcome::Blocked:
                ResetNavigationState();
                ppDisp.set(Variant(static_cast<IDispatch*>(nullptr)));
                Cancel.set(Variant(true));
                if (h) h->SetStatusPanelText(6, d.status);
                return;
            case NewWindowOutcome::NewPanel:
                ResetNavigationState();
                opener.UserClicked = opener.UserClickedToggle = false;
                opener.ResetButtons_and_Menus();
                if (!MakeWindowPanel(opener, ppDisp, Cancel)) {
                    PanelReport("Could Not add New Web Browser Panel instance in NewWindow2", true, false);
                    ResetNavigationState();
                    ppDisp.set(Variant(static_cast<IDispatch*>(nullptr)));
                    Cancel.set(Variant(true));
                }
                return;
        }
    } catch (...) {
        TrappedError e = CurrentError();
        PanelReport(std::string("Error: ClassOIESink WBSink_NewWindow2") + kCrLf + "Error #: " + std::to_string(e.number) +
                        kCrLf + e.description,
                    true, false);
    }
}

}  // namespace tabrelle
