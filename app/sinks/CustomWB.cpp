/*
 * Carries the events of one panel's browser into the panel's record, the shared flags and the
 * window. SetBrowser subscribes an event sink, which forwards to the handlers here; a page passes
 * through BeforeNavigate2, NavigateComplete2 and DocumentComplete, with download, progress, title
 * and command events around them. DocFinished and TopLevelDisp tie these together: the first
 * navigation completed after a finished page counts as the top one, and its DocumentComplete ends
 * the cycle. ElemNum is the panel's index in the shared Panels arrays. That index can shift while
 * events run or a panel is made, so handlers then look the panel up again by id.
 */
#include "app/sinks/CustomWB.h"

#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/foundation/utilities.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "app/sinks/cClassOIESink.h"
#include "platform/asciitext.h"
#include "platform/com/object.h"
#include "platform/webkit/webbrowser.h"
#include "platform/winui/keystate.h"

namespace tabrelle {

namespace lb = latebound;

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr DISPID kDownloadControl = 5, kStop = 33;

// Only text is lower-cased, so what must be given in lower case. "JavaScript:go()" matches
// "javascript:", and a match anywhere in the text counts, not just at its start.
bool Contains(const std::string& text, const char* what) {
    return platform::AsciiLower(text).find(what) != std::string::npos;
}

// Raises error 91 when no host is registered, so callers can use the reference untested. Call it
// inside a try block, as the handlers do.
IPanelHost& Host() {
    IPanelHost* h = PanelHost();
    if (!h) RaiseError(91);
    return *h;
}

// Translates a panel index into the number of its control. Timers and host browsers are addressed
// by control number, while panel records and grid rows go by panel index, so the two must not be
// mixed. An index outside MapArray raises kErrSubscript.
std::int16_t ControlOf(std::int16_t panel) {
    if (panel < 0 || static_cast<size_t>(panel) >= Panels.MapArray.size()) RaiseError(kErrSubscript);
    return Panels.MapArray[static_cast<size_t>(panel)];
}
void PanelTimerOn(std::int16_t panel, PanelTimer t, bool on) { Host().SetTimerEnabled(ControlOf(panel), t, on); }
// Switches the timer off before on, so that one already running is started afresh instead of
// merely being told "on" again.
void RestartTimer(std::int16_t panel, PanelTimer t) {
    PanelTimerOn(panel, t, false);
    PanelTimerOn(panel, t, true);
}
}  // namespace

// Hears the hooked browser's events for its wrapper.
class CustomWB::EventSink final : public com::DispatchObject {
public:
    explicit EventSink(CustomWB* owner) : DispatchObject(webbrowser::DIID_DWebBrowserEvents2), owner_(owner) {}
    // The browser may still hold a reference to the sink after the wrapper has let go of it. With
    // owner_ cleared, a late event finds no wrapper and Invoke answers S_OK without doing
    // anything.
    void Detach() { owner_ = nullptr; }
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>& a, Variant*, EXCEPINFO*) override {
        CustomWB* o = owner_;
        if (!o) return S_OK;
        // Handlers let events run: the wrapper and its panel stay alive until
        // the handler is over, even if the panel is deleted meanwhile.
        auto keep = o->weak_from_this().lock();
        std::shared_ptr<cSinkArrayClass> keepPanel;
        // An index outside SinkArray leaves keepPanel empty instead of raising; the handlers do
        // their own lookup through Panel().
        if (o->ElemNum >= 0 && static_cast<size_t>(o->ElemNum) < Panels.SinkArray.size())
            keepPanel = Panels.SinkArray[static_cast<size_t>(o->ElemNum)];
        // Hands out a reference to the value behind a by-reference argument, not a copy, so that
        // BeforeNavigate2 setting Cancel reaches the browser that raised the event.
        auto arg = [&](size_t i) -> Variant& { return a.at(i).deref(); };
        switch (id) {
            case webbrowser::evt::BeforeNavigate2: {
                o->m_oWebBrowser_BeforeNavigate2(arg(0).asDispatch().get(), arg(1), arg(2), arg(3), arg(4), arg(5),
                                                 arg(6));
                break;
            }
            case webbrowser::evt::NavigateComplete2: o->m_oWebBrowser_NavigateComplete2(arg(0).asDispatch().get(), arg(1)); break;
            case webbrowser::evt::DocumentComplete: o->m_oWebBrowser_DocumentComplete(arg(0).asDispatch().get(), arg(1)); break;
            case webbrowser::evt::DownloadBegin: o->m_oWebBrowser_DownloadBegin(); break;
            case webbrowser::evt::DownloadComplete: o->m_oWebBrowser_DownloadComplete(); break;
            case webbrowser::evt::ProgressChange: o->m_oWebBrowser_ProgressChange(arg(0).asI4(), arg(1).asI4()); break;
            case webbrowser::evt::TitleChange: o->m_oWebBrowser_TitleChange(arg(0).asString()); break;
            case webbrowser::evt::CommandStateChange:
                o->m_oWebBrowser_CommandStateChange(arg(0).asI4(), arg(1).asBool());
                break;
            default: break;
        }
        return S_OK;
    }

private:
    // Not counted: the wrapper already owns the sink through events_, and a counted pointer back
    // would keep both alive for ever. Unhook must therefore clear it before the wrapper goes.
    CustomWB* owner_;
};

// The menu's download flags reach the panel's own control once the wrapper
// is bound to it (at creation the panel number is not known yet).
CustomWB::CustomWB() = default;

// Unhooks first, because the sink holds a plain pointer to this object. Whatever is thrown on the
// way is swallowed, since an exception must not leave a destructor.
CustomWB::~CustomWB() {
    try {
        if (browser_) SetBrowser(nullptr, ElemNum);
    } catch (...) {
    }
    docCommandTarget_ = nullptr;
}

// The order matters: Unadvise needs both the browser and the cookie, so they are cleared last.
// Does nothing when no browser is hooked, so it can be called twice.
void CustomWB::Unhook() {
    if (!browser_) return;
    com::Unadvise(browser_.get(), webbrowser::DIID_DWebBrowserEvents2, cookie_);
    if (events_) events_->Detach();
    events_ = nullptr;
    browser_ = nullptr;
    cookie_ = 0;
}

// The old subscription is dropped before the new one is tried. If Advise fails, the error is
// reported, the wrapper stays unhooked and ElemNum keeps its former value.
void CustomWB::SetBrowser(const ComPtr<IDispatch>& browser, std::int16_t panel) {
    try {
        if (!browser) {
            if (browser_) docCommandTarget_ = nullptr;
            Unhook();
        } else {
            Unhook();
            auto sink = com::MakeObject<EventSink>(this);
            DWORD cookie = 0;
            HRESULT hr = com::Advise(browser.get(), webbrowser::DIID_DWebBrowserEvents2, static_cast<IDispatch*>(sink.get()),
                                     &cookie);
            if (FAILED(hr)) throw VbError(hr, "CustomWB", "Automation error");
            // Stored only after Advise has succeeded, so a browser_ that is set always comes with
            // a live sink and the cookie to end it.
            browser_ = browser;
            events_ = sink;
            cookie_ = cookie;
        }
        // Set before the download flags are sent, because SetDownloadFlagsFromMenu finds the
        // panel's control through ElemNum.
        ElemNum = panel;
        if (browser_) SetDownloadFlagsFromMenu();
    } catch (...) {
        ReportTrapped("CustomWB Class: SetBrowser Module.");
    }
}

// A missing browser is reported as an error here before null is returned. To test quietly whether
// one is hooked, use Hooked() instead.
ComPtr<IDispatch> CustomWB::GetBrowser() {
    try {
        if (!browser_) RaiseError(91);
        return browser_;
    } catch (...) {
        ReportTrapped("CustomWB Class:  Module.");
        return nullptr;
    }
}

// Gives null without a browser, but an error while reading the property is passed on: callers need
// their own try block.
ComPtr<IDispatch> CustomWB::GetDocument() {
    if (!browser_) return nullptr;
    return lb::GetNamed(browser_.get(), "Document").asDispatch();
}

// An error is reported and gives an empty string, so an empty result can mean either an untitled
// document or a failed read.
std::string CustomWB::GetDocTitle() {
    try {
        ComPtr<IDispatch> d = GetDocument();
        return lb::GetNamed(d.get(), "Title").asString();
    } catch (...) {
        ReportTrapped("CustomWB Class: GetDocTitle Module.");
        return "";
    }
}

// Gives 0 after reporting an error, so 0 is not proof of a browser without width. Height works
// alike.
std::int32_t CustomWB::Width() {
    try {
        return lb::GetNamed(browser_.get(), "Width").asI4();
    } catch (...) {
        ReportTrapped("CustomWB Class: Get Width Module.");
        return 0;
    }
}
void CustomWB::Width(std::int32_t value) {
    try {
        if (!browser_) RaiseError(91);
        EXCEPINFO e;
        HRESULT hr = com::PutProperty(browser_.get(), "Width", Variant(value), {}, &e);
        // Prefers the description the browser filled in and falls back on a general text when
        // there is none, so the report is never blank.
        if (FAILED(hr)) throw VbError(hr, e.source, e.description.empty() ? "Automation error" : e.description);
    } catch (...) {
        ReportTrapped("CustomWB Class: Set Width Module.");
    }
}
std::int32_t CustomWB::Height() {
    try {
        return lb::GetNamed(browser_.get(), "Height").asI4();
    } catch (...) {
        ReportTrapped("CustomWB Class: Get Height Module.");
        return 0;
    }
}
void CustomWB::Height(std::int32_t value) {
    try {
        if (!browser_) RaiseError(91);
        EXCEPINFO e;
        HRESULT hr = com::PutProperty(browser_.get(), "Height", Variant(value), {}, &e);
        if (FAILED(hr)) throw VbError(hr, e.source, e.description.empty() ? "Automation error" : e.description);
    } catch (...) {
        ReportTrapped("CustomWB Class: Set Height Module.");
    }
}

// Asks the current document each time, since a navigation replaces the document and a target kept
// from before would belong to the old page. It throws instead of returning null, also when
// QueryInterface succeeds but yields nothing.
ComPtr<IDispatch> CustomWB::CommandTarget() {
    ComPtr<IDispatch> doc = GetDocument();
    if (!doc) RaiseError(91);
    ComPtr<IDispatch> target;
    HRESULT hr = doc->QueryInterface(webbrowser::IID_IOleCommandTarget, target.put_void());
    if (FAILED(hr) || !target) throw VbError(hr, "CustomWB", "No such interface supported");
    return target;
}

// Returns the status flags of the command, or 0 after a reported error. The text parameter is only
// emptied, never filled.
std::int32_t CustomWB::QueryStatus(std::int32_t command, std::string& text) {
    try {
        docCommandTarget_ = CommandTarget();
        text.clear();
        return lb::CallNamed(docCommandTarget_.get(), "QueryStatus", {Variant(command)}).asI4();
    } catch (...) {
        ReportTrapped("CustomWB Class: QueryStatus Module.");
        return 0;
    }
}

// output goes in by reference, so the command's result is written straight into the caller's
// variant. The target stays held in docCommandTarget_ until the next command replaces it or the
// wrapper lets it go.
void CustomWB::Exec(std::int32_t command, std::int32_t option, const Variant& input, Variant& output) {
    try {
        docCommandTarget_ = CommandTarget();
        lb::CallNamed(docCommandTarget_.get(), "Exec", {Variant(command), Variant(option), input, Variant::ByRef(&output)});
    } catch (...) {
        ReportTrapped("CustomWB Class: Exec Module.");
    }
}

// Runs a command only if the document says it can: a status of 3 contains bit 2, so Exec is
// called, while a status of 1 does not, and the user gets message instead. title heads the report
// if anything throws.
void CustomWB::DocumentCommand(std::int32_t command, const char* message, const char* title) {
    try {
        docCommandTarget_ = CommandTarget();
        std::int32_t flags = lb::CallNamed(docCommandTarget_.get(), "QueryStatus", {Variant(command)}).asI4();
        if (flags & 2) {
            Variant out(std::int16_t{0});
            lb::CallNamed(docCommandTarget_.get(), "Exec",
                          {Variant(command), Variant(std::int32_t{0}), Variant(std::int16_t{0}), Variant::ByRef(&out)});
        } else {
            PanelReport(message, false, false);
        }
        docCommandTarget_ = nullptr;
    } catch (...) {
        ReportTrapped(title);
    }
}

namespace {
// Not owned, and null until SetFavoritesAdder is called. Whoever registers must outlive its use
// here or register null first.
IFavoritesAdder* g_favoritesAdder = nullptr;
}  // namespace
IFavoritesAdder* FavoritesAdder() { return g_favoritesAdder; }
void SetFavoritesAdder(IFavoritesAdder* adder) { g_favoritesAdder = adder; }

void CustomWB::DocProperties() {
    // The engine has no properties dialog: the page's own sheet, the one
    // Frame Properties shows, stands in for it, for the top document.
    try {
        // The browser serves only as a test here; the sheet itself is shown by the panel's sink.
        if (!browser_) RaiseError(91);
        // The top document's sink holds the document it last bound.
        Panel(ElemNum).Sink(0).FrameProperties();
    } catch (...) {
        ReportTrapped("Error: CustomWB Class, DocProperties module");
    }
}
void CustomWB::PrintPage() {
    DocumentCommand(kCmdPrint, "The Print Command is not currently available.", "Error: CustomWB Class, Print module");
}
void CustomWB::AddFavorites() {
    // The engine keeps no favourites: the Favorites menu's own routine adds
    // the document the page menu was opened on (a frame's own address and
    // title in a frame).
    try {
        if (!browser_) RaiseError(91);
        IFavoritesAdder* adder = FavoritesAdder();
        if (!adder) RaiseError(91);
        cSinkArrayClass& panel = Panel(ElemNum);
        // FrameUserClicked selects the sink of the frame the menu was opened on, so the address
        // and title below both come from that same document.
        cClassOIESink& doc = panel.Sink(panel.FrameUserClicked);
        const std::string url = doc.DocURL();
        // A blank document has no address worth keeping, so the user is told and nothing is added.
        if (url.empty() || url == "about:blank") {
            PanelReport("The Add Favorites Command is not currently available.", false, false);
            return;
        }
        std::string title = doc.DocTitle();
        if (title.empty()) title = url;
        adder->AddFavoritePage(url, title);
    } catch (...) {
        ReportTrapped("Error: CustomWB Class, AddFavorites module");
    }
}
void CustomWB::FindText() {
    DocumentCommand(kCmdFind, "The Find Command is not currently available.", "Error: CustomWB Class, Find Text module");
}

// Adds up one bit for each checked menu item and puts the sum on the control. With images and
// videos checked the value is 0x10 | 0x20 = 0x30; with nothing checked it is 0, which is sent as
// well, so that earlier flags are cleared. Without a host it returns silently.
void CustomWB::SetDownloadFlagsFromMenu() {
    IPanelHost* h = PanelHost();
    if (!h) return;
    try {
        std::int32_t flags = 0;
        if (h->ItemChecked("omuDisplayImages")) flags = 0x10;
        if (h->ItemChecked("omuPlayBackground")) flags |= 0x40;
        if (h->ItemChecked("omuPlayVideos")) flags |= 0x20;
        // The panel's own host control (every panel's, not panel 0's).
        ComPtr<IDispatch> control = h->Browser(ControlOf(ElemNum));
        if (!control) return;  // a panel still being made gets them once its element exists
        lb::Put(control.get(), kDownloadControl, Variant(flags));
    } catch (...) {
        ReportTrapped("CustomWB Class: SetDownloadFlagsFromMenu Module.");
    }
}

// True only when the body could be read and its markup is empty. Any error on the way gives false
// without a report, so false does not prove that there is content.
bool CustomWB::IsSinkNothing() {
    try {
        ComPtr<IDispatch> d = GetDocument();
        Variant body = lb::GetNamed(d.get(), "body");
        return lb::GetNamed(body.asDispatch().get(), "outerHTML").asString().empty();
    } catch (...) {
        return false;
    }
}

bool CustomWB::Is_pDispNothing() { return !browser_; }

// ---- navigation start ----

void CustomWB::m_oWebBrowser_BeforeNavigate2(IDispatch* pDisp, Variant& URL, Variant& Flags_, Variant& TargetFrameName,
                                             Variant& PostData, Variant& Headers, Variant& Cancel) {
    // The index as it was when the event came in. It stays valid only until something moves the
    // panels, which is why the new-panel branch goes on with an id.
    const std::int16_t P = ElemNum;
    try {
        IPanelHost& h = Host();
        FocusActiveElement(P);
        cSinkArrayClass& S = Panel(P);
        if (S.DyingResetToggle) S.DyingResetToggle = S.Dying = false;
        bool isScript = false;
        if (Flags.AppClosing) return;
        // Cleared for each navigation. DownloadComplete reads it to avoid starting a page timeout
        // for a load that was moved to another panel.
        ReissuedInNewPanel = false;
        S.PageFinished = false;
        const std::string url = URL.asString();
        // Decides whether this navigation belongs in a new panel. A slide show or
        // BeforeNavLogicOverRide skips the whole decision and loads here.
        if (!S.BeforeNavLogicOverRide && !Flags.SlideShowRunning) {
            if (S.UserClicked) {
                // With OpenAllNew checked every user click asks for a new panel and Shift is not
                // looked at. Otherwise Shift does it: the high bit of GetAsyncKeyState means the
                // key is down now. HotKeyNavigating keeps a held key from asking again.
                if (h.ItemChecked("Toolbar2:OpenAllNew")) {
                    // A panel just made is left out, or its own first load would be sent on to yet
                    // another panel.
                    if (!S.JustMade && !Contains(url, "about:blank")) Flags.OpenInNewPanelRequested = true;
                } else if ((winui::GetAsyncKeyState(winui::VK_SHIFT) & 0x8000) && !Flags.HotKeyNavigating) {
                    Flags.OpenInNewPanelRequested = Flags.HotKeyNavigating = true;
                }
            }
            if (Flags.AppClosing) return;
            if (Flags.OpenInNewPanelRequested) {
                // Used up before acting: the flag is shared by the panels, and the new panel's own
                // navigation must not find it still set.
                Flags.OpenInNewPanelRequested = false;
                if (!S.JustMade) {
                    if (Contains(url, "window.close")) return;
                    // A script cannot be repeated elsewhere by its address, so it is let run here.
                    // ScriptNavigationSeen then tells NavigateComplete2 to stop this panel and
                    // open the address the script led to in a new one.
                    if (Contains(url, "window.open") || Contains(url, "javascript:")) {
                        Flags.ScriptNavigationSeen = true;
                        Panels.JavaScriptClicked = true;
                        S.UserClicked = true;
                        return;
                    }
                    if (Flags.AppClosing) return;
                    std::int16_t made = 0;
                    std::uint64_t id = S.Id();
                    bool ok = false;
                    try {
                        // Headers and post data go along with the address, so a submitted form is
                        // sent in full from the new panel.
                        ok = AddWebBrowser(made, URL, Headers, false, PostData);
                    } catch (...) {
                        TrappedError e = CurrentError();
                        PanelReport(std::string("Error Opening URL in New Web Panel. ") + kCrLf +
                                        std::to_string(e.number) + kCrLf + e.description,
                                    true, false);
                        return;
                    }
                    // As in the catch block above, Cancel stays untouched, so after the message
                    // the navigation goes on in this panel.
                    if (!ok) {
                        PanelReport(std::string("Error Opening URL in New Web Panel. ") + kCrLf + "0" + kCrLf,
                                    true, false);
                        return;
                    }
                    // The panel may have moved while the new one was made.
                    std::int16_t now = FindPanelById(id);
                    if (now < 0) return;
                    cSinkArrayClass& T = Panel(now);
                    // Marks the opener, not the new panel. The flag keeps a later BeforeNavigate2
                    // from setting Navigating, until DownloadComplete or DocumentComplete clears
                    // it.
                    T.OpenedNewWindow = true;
                    ReissuedInNewPanel = true;
                    T.UserClicked = false;
                    if (!Flags.AppClosing) {
                        T.FixGridLabel();
                        // The new panel loads the address now, so the load in this one is called
                        // off.
                        Cancel.set(Variant(true));
                    }
                    return;
                }
            } else if (Contains(url, "javascript:")) {
                Panels.JavaScriptClicked = true;
                // Remembered so that the page's toolbar and menu items stay enabled below: a
                // script address need not replace the page.
                isScript = true;
            }
            if (Flags.AppClosing) return;
        }
        PanelTimerOn(P, PanelTimer::ClearPBar, false);
        S.BeforeNavLogicOverRide = false;
        // Must come before the at() below, which throws if there is no entry for P.
        CheckNavigateParmsElement(P);
        NavigateParms& rec = Panels.NavigateParmsArray.at(static_cast<size_t>(P));
        // The request is recorded before the two tests that may cancel it, so a navigation held up
        // there still leaves its address, headers and post data in the record.
        rec.URL = URL;
        rec.Flags = Flags_;
        rec.TargetFrameName = TargetFrameName;
        rec.PostData = PostData;
        rec.Headers = Headers;
        rec.State = 0;
        if (Flags.MarkImagesMode && S.UserClicked && S.ImageModeReNavigateToggle) {
            Cancel.set(Variant(true));
            return;
        }
        if (S.HoldUpNavigate) {
            Cancel.set(Variant(true));
            return;
        }
        if (!S.OpenedNewWindow) S.Navigating = true;
        if (S.BareRun || Flags.AppClosing) return;
        h.ShowAnimationBox();
        S.ClearTickCounter();
        if (S.UserClicked) S.ForwardBackToggle = true;
        S.UserClickedToggle = true;
        if (Steps().UpdateCountdownCaption) Steps().UpdateCountdownCaption(P);
        // The toolbar, status bar and address box are shared by the panels, so only the active one
        // may change them. A panel in the background changes just its own grid row further down.
        if (P == Panels.ActivePanel) {
            h.StopDownloadAnimation();
            if (!h.IsMinimized()) {
                if (Flags.AppClosing) return;
                h.SetStatusPanelWidth(1, h.FitStatusPanels(true));
            }
            // Only the page's own navigation: a frame's comes after the page's
            // address is in the box, and nothing would write it there again.
            if (Flags.StartupFirstLoad && (!pDisp || pDisp == browser_.get())) h.SetURLBoxText("Loading...");
            if (!isScript) {
                for (const char* key : {"Toolbar2:REFRESH", "Toolbar2:PRINT", "Toolbar1:StartAutoLoad", "fmuFilePrint",
                                        "favMnuAdd", "vmuViewPageStats", "vmuViewLinks", "vmuViewSource"})
                    h.SetItemEnabled(key, false);
                if (!Flags.SlideShowRunning) h.SetItemEnabled("vmuViewLinkedImageSlideShow", false);
                for (const char* key : {"fmuFileMarkImages", "Toolbar2:MARKIMAGE", "Toolbar2:SlideShow"})
                    h.SetItemEnabled(key, false);
            }
        }
        if (Flags.AppClosing) return;
        S.SetStopLinks = true;
        // pDisp is one of this panel's browser objects (its top or a frame).
        if (pDisp) {
            // -1 means this browser object has no sink in the panel yet. One is added only then,
            // so navigating the same frame again does not give it a second.
            std::int16_t idx = S.checkSinkArray_pDisp(pDisp, P);
            if (idx == -1) S.Add_oIESink(ComPtr<IDispatch>(pDisp), 0, TargetFrameName, P);
        }
        h.LayoutStatusPanels();
        h.SetGridCurrentCell(P, 0);
        // Rows are numbered from 1 for the user: panel 2 shows "3. Loading...".
        std::string text = std::to_string(P + 1) + ". Loading...";
        // Without thumbnails the text is fitted to the column less 12 pixels. Widths are in twips,
        // so at 15 twips to the pixel 180 are taken off.
        if (!Settings.ShowThumbs)
            text = h.FitTextToWidth(h.GridColumnWidth(0) - static_cast<std::int32_t>(12 * h.TwipsPerPixelX()), text);
        h.SetGridCellText(P, text);
        S.BeforeNavLogicOverRide = false;
    } catch (...) {
        if (Dying) return;
        TrappedError e = CurrentError();
        PanelReport("Error in BeforeNavigate2 CustomWB Module, MyElemNum = " + std::to_string(P) + kCrLf + "Error #:" +
                        std::to_string(e.number) + kCrLf + e.description,
                    true, false);
    }
}

// ---- load progress and completion ----

namespace {
// To be called from a catch block, where CurrentError can still see the exception. It names the
// wrapper's present ElemNum, which may differ from the index the handler started with, and says
// nothing for a dying wrapper.
void ReportHandler(const CustomWB& w, const char* text) {
    if (w.Dying) return;
    TrappedError e = CurrentError();
    PanelReport(text + std::to_string(w.ElemNum) + kCrLf + "Error #:" + std::to_string(e.number) + kCrLf + e.description,
                true, false);
}

// Keeps the latest typed address first and each address once. With a, b, c in the list, typing c
// gives c, a, b; typing a changes nothing. The comparison is exact, so a different letter case
// makes a separate entry.
void UpdateTypedURLs(IPanelHost& h, const std::string& url) {
    int count = h.URLListCount();
    for (int i = 0; i < count; ++i) {
        if (h.URLListItem(i) != url) continue;
        if (i == 0) return;
        h.URLListRemove(i);
        h.URLListInsert(url, 0);
        return;
    }
    // Only a new address makes the list longer: a full list of 25 grows to 26 and loses its last,
    // oldest entry.
    h.URLListInsert(url, 0);
    while (h.URLListCount() > 25) h.URLListRemove(h.URLListCount() - 1);
}
}  // namespace

void CustomWB::m_oWebBrowser_NavigateComplete2(IDispatch* pDisp, Variant& URL) {
    const std::int16_t P = ElemNum;
    try {
        IPanelHost& h = Host();
        cSinkArrayClass& S = Panel(P);
        const std::uint64_t panelId = S.Id();
        // DocFinished means the previous page is over, so this is the new page itself and not one
        // of its frames. Its object is kept in TopLevelDisp for DocumentComplete to recognise, and
        // frames completing after it find the flag already false.
        if (DocFinished) {
            DocFinished = false;
            S.ReloadTrigger = false;
            S.UserClicked = false;
            TopLevelDisp = ComPtr<IDispatch>(pDisp);
            S.SetStopLinks = true;
            if (P == Panels.ActivePanel)
                h.SetStatusPanelText(6, Settings.StopPopUps ? "Stop PopUps: ON" : "Stop PopUps: OFF");
            SetURLBoxText(URL);
        }
        FocusActiveElement(P);
        if (S.DyingResetToggle) S.DyingResetToggle = S.Dying = false;
        if (Flags.AppClosing) return;
        PanelTimerOn(P, PanelTimer::PageTimeout, false);
        // Set for an address the user typed; it is cleared at once so that later frames do not
        // enter the list too.
        if (S.CheckTypedURL) {
            S.CheckTypedURL = false;
            UpdateTypedURLs(h, URL.asString());
        }
        S.JavaScriptClick = false;
        h.ClearContextTargets();
        if (Flags.AppClosing) return;
        if (Flags.ScriptNavigationSeen) {
            Flags.ScriptNavigationSeen = false;
            // The script's address has arrived in this panel; it is stopped here because the new
            // panel is to load it.
            lb::Call(PanelBrowser(P).get(), kStop);
            std::int16_t made = 0;
            // While another panel is being made or deleted the new one waits
            // for it: it is then asked for with the address itself.
            const bool waits = Panels.Changing > 0;
            // Normally the panel is made blank and given its address afterwards, once its index is
            // known. If it cannot be made, the code below carries on with the address as this
            // panel's own.
            if (AddWebBrowser(made, waits ? Variant(URL.asString()) : Variant("about:blank"), Variant(""), false)) {
                std::int16_t opener = FindPanelById(panelId);
                if (opener >= 0) Panel(opener).OpenedNewWindow = true;
                if (made >= 0) NavigatePanel(made, Variant(URL.asString()), false, false, Variant(""));
                return;
            }
        }
        if (Flags.AppClosing) return;
        // Making a panel may have shifted the indexes, so P and S are not used beyond this point.
        std::int16_t now = FindPanelById(panelId);
        if (now < 0) return;
        cSinkArrayClass& T = Panel(now);
        T.UserClickedToggle = false;
        T.StatusBarOn = true;
        T.NavComURL = URL.asString();
        if (now == Panels.ActivePanel && !h.IsMinimized()) h.SetStatusPanelWidth(1, h.FitStatusPanels(true));
        if (Flags.URLBoxNavigating && !Flags.SlideShowRunning) {
            h.FocusURLBox();
        } else if (now != Panels.ActivePanel && Flags.AppClosing) {
            return;
        }
        T.GetDocName_Title();
    } catch (...) {
        ReportHandler(*this, "Error in NavigateComplete2 Module, MyElemNum = ");
    }
}

void CustomWB::m_oWebBrowser_DocumentComplete(IDispatch* pDisp, Variant&) {
    const std::int16_t P = ElemNum;
    try {
        if (Flags.AppClosing) return;
        cSinkArrayClass& S = Panel(P);
        bool isTop = false;
        // Only the object kept by NavigateComplete2 stands for the whole page; any other is a
        // frame. TopLevelDisp is then released, so the same object cannot finish the page twice.
        if (!S.Dying && TopLevelDisp && pDisp == TopLevelDisp.get()) {
            isTop = true;
            DocFinished = true;
            TopLevelDisp = nullptr;
        }
        FocusActiveElement(P);
        // Comes after the test above, so a stopped page still ends its cycle and the next
        // navigation counts as a new one, but no timer is started for it.
        if (S.OnStopFired) return;
        // Each finished frame gives the rest of the page a fresh timeout; the finished page
        // switches it off just below.
        RestartTimer(P, PanelTimer::PageTimeout);
        if (isTop) {
            PanelTimerOn(P, PanelTimer::PageTimeout, false);
            S.ReloadTrigger = true;
            S.JustMade = false;
            if (!S.Deleting) {
                if (Flags.AppClosing) return;
                if (S.OpenedNewWindow) S.OpenedNewWindow = false;
                // What follows a finished page is left to this timer instead of being done inside
                // the browser's event. A panel being deleted gets none.
                PanelTimerOn(P, PanelTimer::PageFinished, true);
            }
            S.Navigating = false;
        }
    } catch (...) {
        ReportHandler(*this, "Error in DocumentComplete, MyElemNum = ");
    }
}

void CustomWB::m_oWebBrowser_DownloadBegin() {
    const std::int16_t P = ElemNum;
    try {
        if (Flags.AppClosing) return;
        IPanelHost& h = Host();
        FocusActiveElement(P);
        // No timeout runs while data is coming in; DownloadComplete starts it again.
        PanelTimerOn(P, PanelTimer::PageTimeout, false);
        if (!Panel(P).OnStopFired && P == Panels.ActivePanel && !h.IsMinimized())
            h.SetStatusPanelWidth(1, h.FitStatusPanels(true));
    } catch (...) {
        ReportHandler(*this, "Error in DownloadBegin, MyElemNum = ");
    }
}

void CustomWB::m_oWebBrowser_DownloadComplete() {
    const std::int16_t P = ElemNum;
    try {
        if (Flags.AppClosing) return;
        IPanelHost& h = Host();
        FocusActiveElement(P);
        cSinkArrayClass& S = Panel(P);
        // This panel only opened another one, so no page is awaited here: the timeout stays off
        // and the mark is used up.
        if (S.OpenedNewWindow) {
            PanelTimerOn(P, PanelTimer::PageTimeout, false);
            S.OpenedNewWindow = false;
        } else {
            if (!S.Deleting && !ReissuedInNewPanel) RestartTimer(P, PanelTimer::PageTimeout);
            if (P == Panels.ActivePanel && !h.IsMinimized() && !S.OnStopFired)
                h.SetStatusPanelWidth(1, h.FitStatusPanels(true));
        }
    } catch (...) {
        ReportHandler(*this, "Error in DownloadComplete, MyElemNum = ");
    }
}

void CustomWB::m_oWebBrowser_ProgressChange(std::int32_t progress, std::int32_t progressMax) {
    // Without a positive maximum there is no progress to show, and the event is dropped before any
    // timer is touched.
    if (progressMax <= 0) return;
    const std::int16_t P = ElemNum;
    try {
        IPanelHost& h = Host();
        std::uint64_t id = Panel(P).Id();
        // At 100 of 100 the data is in but the page may not be finished, so the timeout begins to
        // run.
        if (progress >= progressMax) PanelTimerOn(P, PanelTimer::PageTimeout, true);
        if (P == Panels.ActivePanel) {
            h.SetItemEnabled("Toolbar2:STOP", !Panel(P).AutoLoading);
            if (!h.IsMinimized()) {
                if (Flags.AppClosing) return;
                h.SetStatusPanelWidth(1, h.FitStatusPanels(true));
                PanelDoEvents();
            }
        }
        if (Flags.AppClosing) return;
        // The yield may have moved or removed the panel.
        std::int16_t now = FindPanelById(id);
        if (now < 0) return;
        PanelTimerOn(now, PanelTimer::ProgressUpdate, true);
        // Lets events run again, which may remove the panel, so nothing may use the panel after
        // this line.
        PanelDoEvents();
    } catch (...) {
        ReportHandler(*this, "Error in ProgressChange Module, MyElemNum = ");
    }
}

void CustomWB::m_oWebBrowser_TitleChange(const std::string& text) {
    const std::int16_t P = ElemNum;
    try {
        cSinkArrayClass& S = Panel(P);
        // The real title is held back while the panel counts as stopped or the first page of the
        // start is loading.
        S.DocTitle = (S.OnStopFired || Flags.StartupFirstLoad) ? "Loading..." : text;
        if (!Flags.AppClosing) S.FixGridLabel();
    } catch (...) {
        ReportHandler(*this, "Error in TitleChange Module, MyElemNum = ");
    }
}

// Handles command 1 (forward) and 2 (back) and ignores the others. Unlike the other handlers it
// swallows errors without a report.
void CustomWB::m_oWebBrowser_CommandStateChange(std::int32_t command, bool enable) {
    try {
        if (Flags.SlideShowRunning || Flags.AppClosing) return;
        if (command != 1 && command != 2) return;
        cSinkArrayClass& S = Panel(ElemNum);
        if (S.NavigateType == 99) return;
        if (ElemNum != Panels.ActivePanel) {
            // Kept, and applied when the panel becomes the active one.
            S.PendingCommandState[command] = true;
            // The command number is the index, so each button has its own slot and a later change
            // overwrites an earlier one.
            S.PendingCommandEnable[command] = enable;
            return;
        }
        IPanelHost& h = Host();
        if (command == 1) {
            h.SetItemEnabled("Toolbar2:FORWARD", enable);
            S.ForwardButtonState = enable;
        } else {
            h.SetItemEnabled("Toolbar2:BACK", enable);
            S.BackwardButtonState = enable;
        }
        // The button is up to date now, so a state kept from the panel's time in the background
        // must not be applied over it.
        S.PendingCommandState[command] = false;
    } catch (...) {
    }
}

}  // namespace tabrelle
