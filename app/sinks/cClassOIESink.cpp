/*
 * Binds one browser object, a panel's own or a frame's, to the program's reactions. Three small
 * dispatch objects receive the browser, document and window events and pass them to handler
 * methods, which work on shared panel, flag and settings state. SetBrowser makes the first
 * connection, and updateDocObjects binds again to the current document, its window and its links,
 * images and scripts. Reading a page can let other events run, so state is tested again after such
 * reads and objects are held while handlers run. A request for a new window is answered inside the
 * event, with follow-up work left for idle time.
 */
#include "app/sinks/cClassOIESink.h"

#include <cmath>

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/conversions.h"
#include "app/foundation/programstate.h"
#include "app/foundation/utilities.h"
#include "app/mainwindow/menus_rules.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "app/panels/panel_registry.h"
#include "app/panels/panelhost.h"
#include "app/panels/panelreport.h"
#include "app/sinks/cLinksHTML.h"
#include "app/sinks/cScriptsHTML.h"
#include "app/sinks/cimgHTML.h"
#include "app/sinks/newwindow.h"
#include "app/sinks/unloadstrip.h"
#include "platform/com/object.h"
#include "platform/webkit/dom.h"
#include "platform/webkit/webbrowser.h"
#include "platform/winui/keystate.h"

namespace tabrelle {

// New-window decisions made so far, program-wide; see m_docHTML_onmouseup.
static unsigned newWindowDecisions = 0;
// The count as it stood at the last mouse press in a hooked document; it is compared only for
// being different, so the size of the count has no meaning.
static unsigned decisionsAtPress = 0;

namespace {
// Whether the page asked for a new window after it sent the event being
// handled now (read through any object of its page).
bool WindowAskedSinceEvent(IDispatch* pageObject) {
    // A missing page object, a missing event or a failed read all count as "no window asked for",
    // so callers need no error handling of their own.
    try {
        ComPtr<IDispatch> event = pageObject ? latebound::GetNamed(pageObject, "event").asDispatch() : nullptr;
        return event && latebound::GetNamed(event.get(), "windowAskedSince").asBool();
    } catch (...) {
        return false;
    }
}
}  // namespace

// Two sources are joined because a window may be asked for before its decision is counted. If the
// press stored 4 and NewWindow2 has since raised the count to 5, the first test alone answers
// true; at 4 and 4 the page's event is asked.
bool cClassOIESink::WindowDecidedSincePress(IDispatch* pageObject) {
    return newWindowDecisions != decisionsAtPress || WindowAskedSinceEvent(pageObject);
}


namespace lb = latebound;

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr DISPID kLocationURL = 3, kGetApplication = 34;

// Takes its number and description from the error being handled, so it is called from catch
// blocks; the label becomes the first line of the text.
std::string ErrorText(const std::string& label) {
    TrappedError e = CurrentError();
    return label + kCrLf + "Error #: " + std::to_string(e.number) + kCrLf + e.description;
}
// Turns a failed property write into an exception, so a sequence of writes stops at the first
// failure. A null object raises error 91; otherwise the error's own scode is preferred to the
// HRESULT, and an empty description gets a general text.
void PutNamed(IDispatch* obj, const std::string& name, Variant v) {
    if (!obj) RaiseError(91);
    EXCEPINFO e;
    HRESULT hr = com::PutProperty(obj, name, std::move(v), {}, &e);
    if (FAILED(hr)) throw VbError(e.scode ? e.scode : hr, "Tabrelle", e.description.empty() ? "Automation error" : e.description);
}
// Runs f; an error inside it is dropped (handlers that go on regardless).
template <class F>
void Quietly(F f) {
    // The rest of f is skipped at the first error. Steps that must not depend on each other
    // therefore need a Quietly each, as in the destructor.
    try {
        f();
    } catch (...) {
    }
}
}  // namespace

// ---- event sinks ----

namespace {
// A handler lets events run (page reads, message boxes): the sink and its
// panel stay alive until it is over, even if the panel is deleted or its
// list emptied meanwhile.
struct HeldForHandler {
    std::shared_ptr<cClassOIESink> sink;
    std::shared_ptr<cSinkArrayClass> panel;
    // Either pointer may stay empty: the sink when no shared_ptr owns it, the panel when ElemNum
    // is negative or beyond the list. Handlers must still cope with a panel that can't be found.
    explicit HeldForHandler(cClassOIESink* o) : sink(o->weak_from_this().lock()) {
        if (o->ElemNum >= 0 && static_cast<size_t>(o->ElemNum) < Panels.SinkArray.size())
            panel = Panels.SinkArray[static_cast<size_t>(o->ElemNum)];
    }
};
}  // namespace

// Receives the browser's events. The pointer back to the owner is a plain one, so the owner has to
// call Detach before it goes; an event that arrives later finds null and is answered with S_OK.
class cClassOIESink::EventSink final : public com::DispatchObject {
public:
    explicit EventSink(cClassOIESink* owner) : DispatchObject(webbrowser::DIID_DWebBrowserEvents2), owner_(owner) {}
    void Detach() { owner_ = nullptr; }
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>& a, Variant*, EXCEPINFO*) override {
        // A local copy is used from here on, because a handler can lead to Detach, which sets
        // owner_ to null while this call is still running.
        cClassOIESink* o = owner_;
        if (!o) return S_OK;
        const HeldForHandler held(o);
        namespace evt = webbrowser::evt;
        switch (id) {
            case evt::NewWindow2:
                // The arguments arrive by reference; deref gives the engine's own variables, so
                // what the handler sets in them is the answer the engine reads.
                if (a.size() >= 2) {
                    // The engine needs the answer before anything else may run.
                    EngineNotificationScope scope;
                    o->m_oWbSink_NewWindow2(a[0].deref(), a[1].deref());
                }
                break;
            case evt::ProgressChange:
                if (a.size() >= 2) o->m_oWbSink_ProgressChange(a[0].deref().asI4(), a[1].deref().asI4());
                break;
            case evt::BeforeNavigate2:
                // The target may be another sink than the owner, and null means that the event is
                // dropped here. The shared pointer keeps a frame's sink alive during its handler,
                // which held does not do.
                if (const auto t = o->SinkFor(a)) t->m_oWbSink_BeforeNavigate2();
                break;
            case evt::DocumentComplete:
                if (const auto t = o->SinkFor(a)) t->m_oWbSink_DocumentComplete();
                break;
            case evt::DownloadBegin: o->m_oWbSink_DownloadBegin(); break;
            case evt::DownloadComplete: o->m_oWbSink_DownloadComplete(); break;
            case evt::NavigateComplete2:
                if (const auto t = o->SinkFor(a)) t->m_oWbSink_NavigateComplete2();
                break;
            default: break;
        }
        return S_OK;
    }

private:
    cClassOIESink* owner_;
};

class cClassOIESink::DocEvents final : public com::DispatchObject {
public:
    explicit DocEvents(cClassOIESink* owner) : DispatchObject(webbrowser::DIID_HTMLDocumentEvents), owner_(owner) {}
    void Detach() { owner_ = nullptr; }
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>&, Variant* result, EXCEPINFO*) override {
        cClassOIESink* o = owner_;
        if (!o) return S_OK;
        const HeldForHandler held(o);
        namespace he = webbrowser::htmlevt;
        switch (id) {
            case he::onclick: {
                // The link's sink answers first, as the link hears the click
                // before its document does.
                bool link = o->LinkClickFirst();
                // The link's handler can let this sink be detached. The document's handler is then
                // skipped and the result is left as the engine passed it.
                if (!owner_) break;
                // Runs even when the link answered false, because the handler also records the
                // active element and uses up the one-time JavaScriptBailOut flag. The click goes
                // through only when both answers are true.
                bool r = o->m_docHTML_onclick();
                if (result) *result = Variant(link && r);
                break;
            }
            case he::onkeydown: o->m_docHTML_onkeydown(); break;
            case he::onmousedown: o->m_docHTML_onmousedown(); break;
            case he::onmouseup: o->m_docHTML_onmouseup(); break;
            case he::onstop: {
                // A stop for a panel that is gone has nothing to mark.
                bool r = false;
                // m_docHTML_onstop catches nothing itself, so the error from looking up a missing
                // panel ends here and the answer stays false.
                try {
                    r = o->m_docHTML_onstop();
                } catch (...) {
                }
                if (result) *result = Variant(r);
                break;
            }
            default: break;
        }
        return S_OK;
    }

private:
    cClassOIESink* owner_;
};

// Listens for script errors alone; other window events are acknowledged without waking the owner.
class cClassOIESink::WinEvents final : public com::DispatchObject {
public:
    explicit WinEvents(cClassOIESink* owner) : DispatchObject(webbrowser::DIID_HTMLWindowEvents), owner_(owner) {}
    void Detach() { owner_ = nullptr; }
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>&, Variant*, EXCEPINFO*) override {
        if (!owner_ || id != webbrowser::htmlevt::onerror) return S_OK;
        const HeldForHandler held(owner_);
        owner_->m_winHTML_onerror();
        return S_OK;
    }

private:
    cClassOIESink* owner_;
};

// The sink an event of a browser object is for. A frame's browser object
// may have no events of its own: its events reach the sink of the browser
// object that does, naming the frame's object first.
std::shared_ptr<cClassOIESink> cClassOIESink::SinkFor(std::vector<Variant>& args) {
    // Itself, held by the caller's handler (not owned when a test made it alone).
    const auto self = [&] {
        auto s = weak_from_this().lock();
        // An aliasing shared_ptr with an empty owner: it points to this object but counts no
        // reference and deletes nothing, so it is valid only as long as the caller keeps the sink.
        return s ? s : std::shared_ptr<cClassOIESink>(std::shared_ptr<cClassOIESink>(), this);
    };
    if (args.empty()) return self();
    ComPtr<IDispatch> named = args[0].deref().asDispatch();
    // No object named, or this sink's own browser object, means that the event is for this sink,
    // and the panel's list need not be searched.
    if (!named || named.get() == browser_.get()) return self();
    try {
        cSinkArrayClass& p = Panel(ElemNum);
        std::int16_t i = p.checkSinkArray_pDisp(named.get(), 0);
        // A negative index means that no sink of the panel holds the object, so nobody gets the
        // event.
        if (i < 0) return nullptr;
        std::shared_ptr<cClassOIESink> t = p.SinkHeld(i);
        // A sink that has events of its own hears this one directly; passing it on as well would
        // handle it twice.
        return t->events_ ? nullptr : t;
    } catch (...) {
        return nullptr;
    }
}

// ---- life cycle ----

cClassOIESink::cClassOIESink() = default;

// Each release stands in its own Quietly, so one that fails does not keep the next from running.
// The hooks have to be undone here, since the event objects point back to this sink without owning
// it.
cClassOIESink::~cClassOIESink() {
    Quietly([&] { m_oWbTemp = nullptr; });
    Quietly([&] { DocRef = nullptr; });
    Quietly([&] { HookDocument(nullptr); });
    Quietly([&] { HookWindow(nullptr); });
    Navigating = false;
    Quietly([&] { Unhook(); });
    KillMe();
}

// Unadvise needs the browser object and the cookie, so both are cleared last. Detach covers the
// case that the engine still holds a reference to the event object. Calling this with nothing
// hooked does no harm.
void cClassOIESink::Unhook() {
    if (browser_ && events_) com::Unadvise(browser_.get(), webbrowser::DIID_DWebBrowserEvents2, cookie_);
    if (events_) events_->Detach();
    events_ = nullptr;
    browser_ = nullptr;
    cookie_ = 0;
}

void cClassOIESink::HookDocument(const ComPtr<IDispatch>& doc) {
    // The document already hooked keeps its connection and cookie, so the binding methods can call
    // this as often as they like without hearing events twice.
    if (doc.get() == doc_.get()) return;
    if (doc_ && docEvents_) com::Unadvise(doc_.get(), webbrowser::DIID_HTMLDocumentEvents, docCookie_);
    if (docEvents_) docEvents_->Detach();
    docEvents_ = nullptr;
    docCookie_ = 0;
    doc_ = doc;
    // The new document has not been told to hold clicks. UpdateClickHold sends only changes, so a
    // value left from the old document would make it skip a needed write.
    clicksHeld_ = false;
    if (!doc) return;
    auto sink = com::MakeObject<DocEvents>(this);
    DWORD cookie = 0;
    // The event object is kept only if the connection succeeds. After a failure doc_ is still set,
    // so the page can be read although its events are not heard, and the next release has nothing
    // to unadvise.
    if (SUCCEEDED(com::Advise(doc.get(), webbrowser::DIID_HTMLDocumentEvents, static_cast<IDispatch*>(sink.get()),
                              &cookie))) {
        docEvents_ = sink;
        docCookie_ = cookie;
    }
}

// Works as HookDocument does: the same window is left alone, null only releases, and a failed
// connection keeps the window without its events.
void cClassOIESink::HookWindow(const ComPtr<IDispatch>& win) {
    if (win.get() == win_.get()) return;
    if (win_ && winEvents_) com::Unadvise(win_.get(), webbrowser::DIID_HTMLWindowEvents, winCookie_);
    if (winEvents_) winEvents_->Detach();
    winEvents_ = nullptr;
    winCookie_ = 0;
    win_ = win;
    if (!win) return;
    auto sink = com::MakeObject<WinEvents>(this);
    DWORD cookie = 0;
    if (SUCCEEDED(com::Advise(win.get(), webbrowser::DIID_HTMLWindowEvents, static_cast<IDispatch*>(sink.get()),
                              &cookie))) {
        winEvents_ = sink;
        winCookie_ = cookie;
    }
}

// The order counts: the old browser is let go first, and the panel numbers are set before
// updateDocObjects, which finds its panel by ElemNum. Without a browser the sink ends up unhooked
// but still marked as loaded.
void cClassOIESink::SetBrowser(const ComPtr<IDispatch>& browser, std::int32_t value, const Variant& targetFrame,
                               std::int16_t webNum, std::int16_t elemNum) {
    try {
        Unhook();
        m_oWbTemp = nullptr;
        value_ = value;
        // An empty or missing target gives empty names. FrameName is only a first value here, as
        // binding to a document replaces it with what the page reports.
        FrameName = TargetFrameName = targetFrame.isEmpty() || targetFrame.isMissing() ? "" : targetFrame.asString();
        WebNum = webNum;
        ElemNum = elemNum;
        if (browser) {
            browser_ = browser;
            auto sink = com::MakeObject<EventSink>(this);
            DWORD cookie = 0;
            // A frame's browser object may have no events of its own.
            if (SUCCEEDED(com::Advise(browser.get(), webbrowser::DIID_DWebBrowserEvents2,
                                      static_cast<IDispatch*>(sink.get()), &cookie))) {
                events_ = sink;
                cookie_ = cookie;
            }
        }
        updateDocObjects(true);
        // Set last, because IsSinkNothing treats a sink that is not loaded as nothing; a sink
        // whose first setup fails stays in that state.
        Loaded = true;
    } catch (...) {
        PanelReport(ErrorText("Error: ClassOIESink SetBrowser"), true, false);
    }
}

// Drops the link, image and script sinks only; the connections to the browser, document and window
// stay.
void cClassOIESink::KillMe() {
    KillLinkSinks();
    KillImageSinks();
    KillScriptSinks();
}

// Also lets go of the document and its window, but keeps the browser's events, so a later
// navigation can bind this sink again.
void cClassOIESink::KillSinks() {
    KillMe();
    HookWindow(nullptr);
    HookDocument(nullptr);
    EventObject = nullptr;
    DocRef = nullptr;
}

// ---- re-binding ----

void cClassOIESink::updateDocObjects(bool enumerateLinks) {
    // After a stop nothing is bound until NavigateComplete2 or ResetNavigationState clears the
    // flag.
    if (Stopped) {
        UpdatingDocObjects = false;
        return;
    }
    // The reads below let events run, and one of them, such as DownloadComplete, may call this
    // method again; the inner call gives way to the one already at work.
    if (UpdatingDocObjects) return;
    if (InEngineNotification()) {
        // The page cannot be read while the engine waits for an answer: bind
        // at the next idle turn, to whichever sink then holds this browser object.
        ComPtr<IDispatch> b = browser_;
        Quietly([&] {
            // The callback captures the browser object rather than this sink, which may be gone or
            // replaced by then. If no sink of the panel holds that object any more, nothing
            // happens.
            AfterIdleForPanel(Panel(ElemNum), [b, enumerateLinks](std::int16_t p) {
                cSinkArrayClass& panel = Panel(p);
                std::int16_t i = panel.checkSinkArray_pDisp(b.get(), 0);
                if (i >= 0) panel.SinkHeld(i)->updateDocObjects(enumerateLinks);
            });
        });
        return;
    }
    // Its reads let events run: the sink and its panel stay alive meanwhile.
    const HeldForHandler held(this);
    UpdatingDocObjects = true;
    // Resets the flag on every return and on errors. It is declared after held, so it is destroyed
    // first, while the sink that owns the flag is still alive.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{UpdatingDocObjects};
    try {
        if (!browser_) return;
        // The panel may go while events run: read it afresh each time.
        auto panel = [&]() -> cSinkArrayClass& { return Panel(ElemNum); };
        // Dying is tested on both sides of IsDocNothing because that call can let events run in
        // which the panel starts to close.
        if (panel().UserClicked || panel().Dying || IsDocNothing() || panel().Dying || Stopped) return;
        ComPtr<IDispatch> doc = BrowserDocument();
        ComPtr<IDispatch> html;
        // A document without the HTML interface ends the binding here and leaves the earlier hooks
        // as they are.
        if (FAILED(doc->QueryInterface(webbrowser::IID_IHTMLDocument2, html.put_void())) || !html) return;
        DocRef = html;
        HookDocument(html);
        if (!doc_) {
            HookWindow(nullptr);
            return;
        }
        HookWindow(lb::GetNamed(doc_.get(), "parentWindow").asDispatch());
        std::string tag;
        // A body that can't be read leaves the tag empty, and the name is then taken from the
        // frames, as for an ordinary page.
        Quietly([&] { tag = lb::GetNamed(lb::GetNamed(DocRef.get(), "body").asDispatch().get(), "tagName").asString(); });
        FrameName = tag == "FRAMESET"
                        ? "FRAMESET"
                        : lb::GetNamed(lb::GetNamed(DocRef.get(), "frames").asDispatch().get(), "name").asString();
        UpdateClickHold();
        if (enumerateLinks) {
            EnumLinks();
            // Done a second time because the hold also depends on whether there are link sinks,
            // which EnumLinks has just changed.
            UpdateClickHold();
        }
        if (Flags.MarkImagesMode)
            EnumImages();
        else
            KillImageSinks();
        EnumScripts();

        // Pop-up bypass: the panel's page decides, also for a frame.
        if (panel().Dying || panel().UserClicked) return;
        IPanelHost* h = PanelHost();
        CWinInet_URL parts;
        bool cracked = false;
        // A location that can't be read or split leaves cracked false: the bypass list is skipped
        // and the unload handler is still looked at.
        Quietly([&] { cracked = parts.CrackUrl(lb::Get(PanelBrowser(ElemNum).get(), kLocationURL).asString()); });
        if (cracked && !BypassBaseDomain(parts.HostHame()).empty()) {
            for (size_t i = 0; i < Settings.PopUpBypassURLs.size(); ++i) {
                if (panel().Dying) return;
                // A match returns before StripUnloadHandler, so pages on the bypass list keep
                // their unload handler.
                if (BypassListMatches(parts.HostHame(), Settings.PopUpBypassURLs[i])) {
                    if (h) h->SetStatusPanelText(6, "Stop PopUps: ON+");
                    return;
                }
            }
        }
        StripUnloadHandler();
    } catch (...) {
    }
}

// Works in two steps: scripts that hold the call made by the body's unload handler are emptied,
// then the handler itself is cleared. It gives up whenever the user has clicked or the panel is
// closing.
void cClassOIESink::StripUnloadHandler() {
    auto panel = [&]() -> cSinkArrayClass& { return Panel(ElemNum); };
    if (panel().Dying || !Settings.StopOpenOnClose || panel().UserClicked) return;
    ComPtr<IDispatch> body = lb::GetNamed(BrowserDocument().get(), "body").asDispatch();
    Variant handler = lb::GetNamed(body.get(), "onunload");
    if (handler.isNull() || handler.isEmpty()) return;
    // The handler may come back as a function object, whose source is read with toString, or as
    // plain text.
    std::string s = handler.isObject() ? lb::CallNamed(handler.asDispatch().get(), "toString").asString()
                                       : handler.asString();
    if (s.empty()) return;
    s = ReduceHandlerText(s);
    if (panel().Dying) return;
    // If nothing is left of the reduced text there is no call to search for. The scripts are then
    // left alone, but the handler is still cleared below.
    if (!s.empty()) {
        if (panel().UserClicked || panel().Dying) return;
        // One round trip for every script's element and text.
        Variant rows = lb::CallNamed(BrowserDocument().get(), webbrowser::kCollectName,
                                     {Variant(std::string("scripts")), Variant(std::string("*,text"))});
        for (const Variant& row : rows.items()) {
            if (panel().Dying || panel().UserClicked) return;
            const auto& cells = row.items();
            if (cells.size() < 2) continue;
            // In each row, cell 0 is the script element and cell 1 its text, as asked for above; a
            // row with fewer cells was skipped.
            if (ScriptHoldsHandlerCall(cells[1].asString(), s)) PutNamed(cells[0].asDispatch().get(), "text", Variant(std::string()));
            // Lets events run between scripts, which is why each turn of the loop starts by
            // testing Dying and UserClicked again.
            PanelDoEvents();
        }
    }
    PutNamed(lb::GetNamed(doc_.get(), "body").asDispatch().get(), "onunload", Variant::Null());
    if (IPanelHost* h = PanelHost()) h->SetStatusPanelText(6, "Stop PopUps: ON***");
}

// A null document never matches in the longer form, so the values are read from the page itself.
bool cClassOIESink::IsSinkNothing() { return IsSinkNothing(nullptr, {}); }

// Answers whether the sink lacks a usable document, and on the way binds to the document it finds.
// A sink not yet loaded or without a browser counts as nothing, a stopped one does not, and an
// error counts as nothing.
bool cClassOIESink::IsSinkNothing(IDispatch* readDoc, const std::vector<Variant>& answers) {
    bool answer = true;
    try {
        if (!Loaded) return true;
        if (Stopped) return false;
        if (!browser_) return true;
        ComPtr<IDispatch> doc = lb::GetNamed(browser_.get(), "Document").asDispatch();
        ComPtr<IDispatch> html;
        if (doc) doc->QueryInterface(webbrowser::IID_IHTMLDocument2, html.put_void());
        // Whether the body answers (its tag), and what the bindings below
        // need, in one round trip: the body's tag, the window, its name.
        std::vector<Variant> row;
        bool rowRead = false;
        const auto readRow = [&] {
            // The caller's answers are used only if they belong to the very document the browser
            // shows now and all three are there; otherwise they could describe an earlier page.
            if (readDoc && readDoc == doc.get() && answers.size() == 3) {
                row = answers;  // read by the caller just now
            } else {
                row = lb::CallNamed(doc.get(), webbrowser::kValuesName, {Variant(std::string(kValidityNames))}).items();
                // Makes sure that the three cells read below exist, even after a shorter reply.
                row.resize(3);
            }
            rowRead = true;
        };
        // Above version 5 a document counts only if its body gives a tag as a string. For 5 and
        // below the mere presence of a document decides, and the row is read later, when the
        // bindings need it.
        if (Settings.IEMajorVersion > 5) {
            if (!doc) return true;
            try {
                readRow();
            } catch (...) {
                return true;
            }
            if (!row[0].isString()) return true;
        }
        answer = !doc;
        // A document that is no HTML document (or whose window cannot be
        // read) keeps the bindings reached; it is a document all the same.
        Quietly([&] {
            if (!html) return;
            DocRef = html;
            HookDocument(html);
            if (!rowRead) readRow();
            // Without a window object the document's hook stays, but the window, the name and the
            // click hold keep their earlier values.
            if (row[1].vt() != VT_DISPATCH || !row[1].asDispatch()) return;
            HookWindow(row[1].asDispatch());
            const std::string tag = row[0].isString() ? row[0].asString() : "";
            if (tag == "FRAMESET") FrameName = "FRAMESET";
            else if (row[2].isString()) FrameName = row[2].asString();
            else return;
            UpdateClickHold();
        });
        return answer;
    } catch (...) {
        return true;
    }
}

// Tells the document whether clicks must wait for this program's answer. The value is worked out
// afresh and sent only when it differs from the last one the document accepted.
void cClassOIESink::UpdateClickHold() {
    if (!doc_) return;
    bool hold = false;
    Quietly([&] {
        cSinkArrayClass& p = Panel(ElemNum);
        IPanelHost* h = PanelHost();
        // These are the same conditions under which m_docHTML_onclick answers false, so the two
        // have to be changed together. A case missing here would let the click go on before its
        // refusal is known.
        hold = p.JavaScriptBailOut || p.AutoLoading || (h && h->ItemChecked("Toolbar1:StartRotating")) ||
               (Flags.MarkImagesMode && (p.ClickOverRide || !p.PageFinished)) || Flags.ImageClickPending;
        // A link sink that takes the click for the image marking, or lets
        // one click go by, answers False: its click waits for the answer.
        if (UboundLinkSinks() >= 0 && (Flags.MarkImagesMode || p.ClickOverRide)) hold = true;
    });
    if (hold == clicksHeld_) return;
    std::vector<Variant> args{Variant(hold)};
    // The new state is remembered only after a successful write, so a failed one is tried again at
    // the next call.
    if (SUCCEEDED(com::InvokeId(doc_.get(), webbrowser::kDispHoldClicks, DISPATCH_PROPERTYPUT, args, nullptr)))
        clicksHeld_ = hold;
}

// Leaves one empty slot rather than none, because EnumScripts always fills the last slot and adds
// another only when that one is taken. The image and link versions below leave their lists in the
// same state.
void cClassOIESink::ResetScriptArray() {
    try {
        for (auto& s : scriptSinks_) s.reset();
        scriptSinks_.assign(1, nullptr);
        scriptsDimensioned_ = true;
    } catch (...) {
        PanelReport(ErrorText("Error: ClassOIESink ResetScriptArray"), true, false);
    }
}

void cClassOIESink::ResetImageArray() {
    try {
        for (auto& s : imageSinks_) s.reset();
        imageSinks_.assign(1, nullptr);
        imagesDimensioned_ = true;
    } catch (...) {
        PanelReport(ErrorText("Error: ClassOIESink ResetImageArray"), true, false);
    }
}

void cClassOIESink::ResetLinksArray() {
    try {
        for (auto& s : linkSinks_) s.reset();
        linkSinks_.assign(1, nullptr);
        linksDimensioned_ = true;
    } catch (...) {
        PanelReport(ErrorText("Error: ClassOIESink ResetLinksArray"), true, false);
    }
}

// ---- script sinks ----

cScriptsHTML& cClassOIESink::ScriptSink(std::int32_t index) {
    // An index outside the list, or a list not yet set up, raises the subscript error, which the
    // callers catch.
    if (!scriptsDimensioned_ || index < 0 || static_cast<size_t>(index) >= scriptSinks_.size()) RaiseError(kErrSubscript);
    auto& slot = scriptSinks_[static_cast<size_t>(index)];
    // A slot gets its object on first use, so even a mere look at an empty slot creates one. The
    // reference stays valid when the list grows, but not once the list is reset.
    if (!slot) slot = std::make_shared<cScriptsHTML>();
    return *slot;
}

void cClassOIESink::EnumScripts() {
    // Keeps a nested call from resetting the list while an outer call is filling it, since the
    // page reads below can let events run.
    if (EnumScriptsBusy) return;
    EnumScriptsBusy = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{EnumScriptsBusy};
    try {
        // The old list goes before the checks, so a stopped or clicked panel is left with an empty
        // list and not with the scripts of an earlier page.
        ResetScriptArray();
        if (Stopped || Panel(ElemNum).UserClicked) return;
        ComPtr<IDispatch> doc = BrowserDocument();
        Variant rows = lb::CallNamed(doc.get(), webbrowser::kCollectName,
                                     {Variant(std::string("scripts")), Variant(std::string("*"))});
        const auto& items = rows.items();
        if (items.empty()) return;
        const std::string url = DocURL();
        for (const Variant& row : items) {
            if (Stopped || Panel(ElemNum).UserClicked) return;
            if (row.items().empty()) continue;
            // Grow when the last slot holds a script already.
            if (ScriptSink(static_cast<std::int32_t>(scriptSinks_.size()) - 1).GetScript())
                scriptSinks_.push_back(nullptr);
            cScriptsHTML& s = ScriptSink(static_cast<std::int32_t>(scriptSinks_.size()) - 1);
            s.SetScript(row.items()[0].asDispatch());
            s.ParentURL = url;
            s.WebNum = WebNum;
            s.ElemNum = ElemNum;
        }
    } catch (...) {
    }
}

// Passes each script through three checks, with r carrying the answer: whether it has the named
// function, whether it opens a new window, and the test of the pop-up. A no moves on to the next
// script, and the first yes from the last check ends the search.
void cClassOIESink::CheckScriptArrayforScript(const std::string& name) {
    try {
        for (size_t i = 0; scriptsDimensioned_ && i < scriptSinks_.size(); ++i) {
            if (Panel(ElemNum).Dying) return;
            cScriptsHTML& s = ScriptSink(static_cast<std::int32_t>(i));
            bool r = false;
            s.CheckFunctionName(name, r);
            if (!r) continue;
            s.CheckIfNewWindow(r);
            if (!r) continue;
            s.TestPopup(r);
            if (r) return;
        }
    } catch (...) {
        PanelReport(ErrorText("Error: ClassOIESink CheckScriptArrayforScript"), true, false);
    }
}

// Copies this sink's panel numbers to its link, image and script sinks, which hold copies of their
// own and would otherwise go on using the old ones. Ubound is the last valid index, so the loops
// include it.
void cClassOIESink::UpdateWebNum() {
    try {
        for (std::int32_t i = 0; i <= UboundLinkSinks(); ++i) {
            cLinksHTML& s = LinkSink(i);
            s.WebNum = WebNum;
            s.ElemNum = ElemNum;
        }
        for (std::int32_t i = 0; i <= UboundImageSinks(); ++i) {
            cimgHTML& s = ImageSink(i);
            s.WebNum = WebNum;
            s.ElemNum = ElemNum;
        }
        for (std::int32_t i = 0; i <= UboundScriptSinks(); ++i) {
            cScriptsHTML& s = ScriptSink(i);
            s.WebNum = WebNum;
            s.ElemNum = ElemNum;
        }
    } catch (...) {
    }
}

std::int16_t cClassOIESink::ScriptCount() {
    try {
        if (!scriptsDimensioned_) return 0;
        size_t n = scriptSinks_.size();
        // A list of one may be just the empty slot left by a reset, so that slot is looked into
        // before it is counted.
        if (n == 1 && ScriptSink(0).IsNothing()) return 0;
        return static_cast<std::int16_t>(n);
    } catch (...) {
        ReportUnlessGone("ClassOIESink: ScriptCount Module.");
        return 0;
    }
}

std::string cClassOIESink::ScriptOuterHTML(std::int16_t index) {
    try {
        // A bad index raises an error in ScriptSink; here it becomes an empty string, with a
        // report unless the sink is gone.
        return ScriptSink(index).ScriptOuterHTML();
    } catch (...) {
        ReportUnlessGone("ClassOIESink: ScriptOuterHTML Module.");
        return "";
    }
}

// ---- handlers ----

double cClassOIESink::PercentOf(std::int32_t progress, std::int32_t progressMax) {
    // Tested before the -1 case, so a maximum of 0 always gives 0. Otherwise 50 of 200 gives 25,
    // -1 gives 100, and 300 of 200 is cut to 100. Under the default rounding mode halves go to the
    // even number: 1 of 8 is 12.5 and gives 12.
    if (progressMax < 1) return 0;
    if (progress == -1) return 100;
    double p = std::nearbyint(static_cast<double>(progress) / progressMax * 100.0);
    return p > 100 ? 100 : p;
}

void cClassOIESink::m_oWbSink_ProgressChange(std::int32_t progress, std::int32_t progressMax) {
    // A report without a usable maximum leaves the last good pair in place, though the percentage
    // below still falls to 0.
    if (progressMax >= 1) {
        Progress = progress;
        ProgressMax = progressMax;
    }
    percentDone_ = PercentOf(progress, progressMax);
    Quietly([&] {
        IPanelHost* h = PanelHost();
        if (!h) return;
        // The checked at() turns an ElemNum outside the map into an error, which Quietly drops, so
        // the timer is left alone.
        std::int16_t c = Panels.MapArray.at(static_cast<size_t>(ElemNum));
        // Switched off and on again so that the wait before the bar is cleared starts anew with
        // each progress report.
        h->SetTimerEnabled(c, PanelTimer::ClearPBar, false);
        h->SetTimerEnabled(c, PanelTimer::ClearPBar, true);
    });
}

void cClassOIESink::m_oWbSink_BeforeNavigate2() {
    Navigating = true;
    // Until this is set again for the new page, DownloadComplete does nothing, so a late
    // completion from the old page causes no binding.
    DownloadStarted = false;
}

void cClassOIESink::m_oWbSink_DownloadComplete() {
    try {
        if (DownloadStarted && !Stopped) {
            // False leaves out the listing of links; the document, window, images and scripts are
            // still bound again.
            updateDocObjects(false);
            Panel(ElemNum).CheckProtocolSecurity(ElemNum);
            Flags.HotKeyNavigating = false;
        }
    } catch (...) {
        if (!Gone()) PanelReport(ErrorText("Error: ClassOIESink WBSink_DownloadComplete"), true, false);
    }
}

void cClassOIESink::m_oWbSink_NavigateComplete2() {
    // Must come before IsSinkNothing, which returns at once for a stopped sink and would then not
    // bind to the new document.
    Stopped = false;
    Quietly([&] { Panel(ElemNum).OnStopFired = false; });
    Navigating = false;
    // Called for the binding it does on the way; its answer is not needed.
    Quietly([&] { IsSinkNothing(); });
}

// A false answer cancels the click's default action in the page. The checks run from the one-time
// bail-out through rotation and auto-loading to image marking, and the first that applies decides.
// An error also leaves the answer false.
bool cClassOIESink::m_docHTML_onclick() {
    bool result = false;
    try {
        cSinkArrayClass& p = Panel(ElemNum);
        // Recorded before the checks, so the tracker is right for refused clicks as well.
        p.ActiveElementTracker = lb::GetNamed(doc_.get(), "activeElement").asDispatch();
        if (p.JavaScriptBailOut) {
            Panels.JavaScriptClicked = true;
            // The flag refuses one click and is then used up; the next click is judged by the
            // checks below.
            p.JavaScriptBailOut = false;
            return false;
        }
        IPanelHost* h = PanelHost();
        if (h && h->ItemChecked("Toolbar1:StartRotating")) {
            PanelReport("Tabrelle is currently Rotating through the Open Web Panels and browsing is disabled.  Please "
                        "turn off Rotation before trying to browse.",
                        false, false);
            return false;
        }
        if (p.AutoLoading) {
            PanelReport("This Web Panel is AutoLoading and browsing is disabled.  Please stop AutoLoading this Web "
                        "Panel before trying to browse.",
                        false, false);
            return false;
        }
        if (p.ClickOverRide && Flags.MarkImagesMode) return false;
        if (!p.PageFinished && Flags.MarkImagesMode) {
            Flags.URLBoxNavigating = false;
            return false;
        }
        Flags.URLBoxNavigating = false;
        result = !Flags.ImageClickPending;
    } catch (...) {
        if (!Gone()) PanelReport(ErrorText("Error: ClassOIESink DocHTML_OnClick "), true, false);
    }
    return result;
}

void cClassOIESink::m_docHTML_onkeydown() {
    try {
        cSinkArrayClass& p = Panel(ElemNum);
        // Set before sub_bUserClicked, so the frame that had the key press is already known when
        // the user's action is noted.
        p.FrameUserClicked = WebNum;
        p.sub_bUserClicked();
    } catch (...) {
        PanelReport(ErrorText("Error: ClassOIESink DocHTML_OnKeyDown"), true, false);
    }
}

void cClassOIESink::m_docHTML_onmousedown() {
    // Taken first and outside the try block, so that a missing panel can't leave the count of an
    // earlier press in place.
    decisionsAtPress = newWindowDecisions;
    try {
        Panel(ElemNum).FrameUserClicked = WebNum;
        // The click that follows is decided on the flags as they are now.
        UpdateClickHold();
    } catch (...) {
        PanelReport(ErrorText("Error: ClassOIESink DocHTML_OnMouseDown"), true, false);
    }
}

void cClassOIESink::m_docHTML_onmouseup() {
    try {
        std::string tag;
        if (ComPtr<IDispatch> doc = browser_ ? lb::GetNamed(browser_.get(), "Document").asDispatch() : nullptr)
            if (ComPtr<IDispatch> active = lb::GetNamed(doc.get(), "activeElement").asDispatch())
                tag = lb::GetNamed(active.get(), "tagName").asString();
        // The engine asks for a new window at once, so a window this very
        // click opened may have been decided before this event was heard or
        // during the reads above; that decision used the click, and opening
        // the click window again here would let the page's next window
        // through unasked.
        if (WindowAskedSinceEvent(doc_.get())) return;
        cSinkArrayClass& p = Panel(ElemNum);
        // What was clicked decides how much the click counts: an input also sets
        // BeforeNavLogicOverRide, the bare body counts for nothing, a link counts only if no click
        // is pending yet, and everything else counts as a plain user click. An unreadable active
        // element leaves the tag empty and falls into the last case.
        if (tag == "INPUT") {
            p.BeforeNavLogicOverRide = true;
            p.sub_bUserClicked();
        } else if (tag == "BODY") {
        } else if (tag == "A" || tag == "AREA") {
            if (!p.UserClicked) {
                p.sub_bUserClicked();
                p.Navigating = true;
            }
        } else {
            p.sub_bUserClicked();
        }
    } catch (...) {
        if (!Gone()) PanelReport(ErrorText("Error: ClassOIESink DocHTML_OnMouseUp"), true, false);
    }
}

bool cClassOIESink::m_docHTML_onstop() {
    cSinkArrayClass& p = Panel(ElemNum);
    p.OnStopFired = true;
    Stopped = true;
    // Called before Dying is set, so the panel finishes its page while it does not yet count as
    // closing.
    p.DocFinished(true);
    p.Dying = true;
    // Marks that Dying comes from a stop and may be undone; ResetNavigationState clears Dying only
    // when it finds this mark.
    p.DyingResetToggle = true;
    return false;
}

void cClassOIESink::m_winHTML_onerror() {
    try {
        EventObject = lb::GetNamed(win_.get(), "event").asDispatch();
        std::string description, url;
        std::int32_t line = 0;
        if (EventObject) {
            // Tells the browser that the error is handled, which keeps its own error message away.
            // It is done before the details are read, so a failed read can't prevent it.
            PutNamed(EventObject.get(), "returnValue", Variant(true));
            description = lb::GetNamed(EventObject.get(), "errorMessage").asString();
            url = lb::GetNamed(EventObject.get(), "errorUrl").asString();
            line = lb::GetNamed(EventObject.get(), "errorLine").asI4();
        }
        std::string text = std::string("HTML (Script) Error") + kCrLf + kCrLf + description + kCrLf + kCrLf + "URL:" +
                           url + kCrLf + "Line: " + std::to_string(line);
        // With the setting on, the text is kept for later and the toolbar and status line point to
        // it; with it off, the message is shown at once.
        if (Settings.DisableScriptDebugErrorMsg) {
            LastErrorMessage = text;
            if (IPanelHost* h = PanelHost()) {
                h->SetItemEnabled("Toolbar2:ERROR", true);
                h->SetStatusPanelText(1, "Script Error, click the Information Icon in the ToolBar for More Info.");
                h->SetItemEnabled("TimerInfoIconBlinker", true);
            }
        } else {
            PanelReport(text, true, false);
        }
    } catch (...) {
        PanelReport(ErrorText("Error: ClassOIESink winHTML_OnError"), true, false);
    }
}

// ---- the new-window decision ----

void cClassOIESink::ResetNavigationState() {
    cSinkArrayClass& opener = Panel(ElemNum);
    opener.Navigating = false;
    // A panel that is closing for another reason than a stop lacks the mark and has to stay Dying.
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
    // On failure neither ppDisp nor Cancel has been touched, so the caller has to give the engine
    // its answer.
    if (!AddWebBrowser(n, Variant(std::string()), Variant(std::string()), true)) return false;
    PanelDoEvents();
    opener.OpenedNewWindow = true;
    cSinkArrayClass& made = Panel(n);
    // With UserClicked set, updateDocObjects leaves the new panel's page alone, so its scripts and
    // unload handler are not changed at first.
    made.JustMade = made.UserClicked = made.UserClickedToggle = true;
    Flags.OpenInNewPanelRequested = false;
    Flags.ScriptNavigationSeen = false;
    // The engine loads the new window into the object handed back here; Cancel false lets it go
    // ahead.
    ppDisp.set(lb::Call(PanelBrowser(n).get(), kGetApplication));
    Cancel.set(Variant(false));
    // The yields and what follows them run once the engine has its answer.
    AfterIdleForPanel(made, [](std::int16_t p) {
        PanelDoEvents(4);
        std::int16_t now = p;
        // The panel may have closed during the yields above, in which case the lookup fails and
        // there is nothing left to resize.
        try {
            Panel(now).ForceResize = true;
        } catch (...) {
        }
    });
    return true;
}
}  // namespace

void cClassOIESink::m_oWbSink_NewWindow2(Variant& ppDisp, Variant& Cancel) {
    // Counted before anything can fail, so WindowDecidedSincePress also sees a request whose
    // handling ended in an error.
    ++newWindowDecisions;
    try {
        IPanelHost* h = PanelHost();
        cSinkArrayClass& opener = Panel(ElemNum);
        opener.Navigating = false;
        bool bypassed = false;
        if (Settings.StopNewWindow) {
            const size_t ub = Settings.PopUpBypassURLs.size();
            std::string location = lb::Get(PanelBrowser(ElemNum).get(), kLocationURL).asString();
            CWinInet_URL parts;
            // A location that can't be split is reported and then skips the bypass list; the
            // ordinary decision below still applies.
            if (!parts.CrackUrl(location)) {
                TrappedError e{0, ""};
                PanelReport(std::string("Error getting Browser Location URL Host Name in NewWindow Module") + kCrLf +
                                "Error Number:" + std::to_string(e.number) + kCrLf + e.description,
                            true, false);
            } else if (!BypassBaseDomain(parts.HostHame()).empty()) {
                // The index is held below both the length at the start and the present one, so the
                // loop stays inside a list that changes meanwhile and does not run on into entries
                // added to it.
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
        // The high bit of the key state is set while the key is down; the low bit is masked off
        // because it does not tell whether the key is held now.
        q.shift = (winui::GetAsyncKeyState(winui::VK_SHIFT) & 0x8000) != 0;
        q.ctrl = (winui::GetAsyncKeyState(winui::VK_CONTROL) & 0x8000) != 0;
        q.scriptClick = opener.JavaScriptClick;
        q.stopNewWindow = Settings.StopNewWindow;
        q.newWindowsAllowed = Flags.NewWindowsAllowed;
        // A window the program asked for (the update page) passes the blocker,
        // for the granted panel only, while it still shows that site.
        if (q.stopNewWindow)
            q.programWindowPass = menus::ProgramWindowPasses(
                opener.Id(), lb::Get(PanelBrowser(ElemNum).get(), kLocationURL).asString());
        if (!(q.scriptClick && q.shift) && Flags.ScriptNavigationSeen) {
            Flags.ScriptNavigationSeen = false;
            opener.UserClickedToggle = true;
        }
        q.userClicked = opener.UserClicked;
        NewWindowDecision d = DecideNewWindow(q);
        switch (d.outcome) {
            case NewWindowOutcome::ReplayClick:
                // Cleared so that the next request does not count as this script click again. The
                // present window is cancelled, and the timer repeats the click once this event is
                // over.
                opener.JavaScriptClick = false;
                ppDisp.set(Variant(static_cast<IDispatch*>(nullptr)));
                Cancel.set(Variant(true));
                if (h) h->StartLinkClickTimer(10);
                ResetNavigationState();
                return;
            case NewWindowOutcome::Blocked:
                ResetNavigationState();
                // A null object together with Cancel true makes the engine drop the window; with
                // Cancel left false it would open one of its own.
                ppDisp.set(Variant(static_cast<IDispatch*>(nullptr)));
                Cancel.set(Variant(true));
                if (h) h->SetStatusPanelText(6, d.status);
                return;
            case NewWindowOutcome::NewPanel:
                ResetNavigationState();
                // The click is used up by this window. A second one asked for by the same page is
                // judged without it, unless the user clicks again.
                opener.UserClicked = opener.UserClickedToggle = false;
                opener.ResetButtons_and_Menus();
                if (!MakeWindowPanel(opener, ppDisp, Cancel)) {
                    PanelReport("Could Not add New Web Browser Panel instance in NewWindow2", true, false);
                    ResetNavigationState();
                    // MakeWindowPanel left the answer open, so the request is cancelled here;
                    // otherwise the engine would open a window outside the panels.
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
