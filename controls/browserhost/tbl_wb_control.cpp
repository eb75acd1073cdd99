// The browser host control: a window that holds one web browser, passes its
// members through by dispatch id and re-raises its events, with the host's
// say over the context menu and the keys.
#include <wx/dcclient.h>
#include <wx/time.h>
#include <wx/window.h>

#include <utility>

#include "controls/browserhost/site.h"
#include "controls/browserhost/tbl_wb_control.h"
#include "platform/com/control.h"
#include "platform/com/server.h"
#include "platform/webkit/engine.h"
#include "platform/webkit/webbrowser.h"
#include "platform/winui/props.h"

namespace browserhost {
namespace {

using com::DispCall;
using webbrowser::WebBrowser;

// Shared by every control of the process; the user-interface thread only.
ChildIds g_childIds;
// Set while a control shows its windows. Showing can run handlers that ask for activation again,
// and that inner call then returns at once, whichever control of the process it is for.
bool g_activating = false;

class WBControl;

// The control's own window: never erased (the browser covers it), makes the
// browser at its first draw, lays it out, hands focus to the page.
class HostWindow final : public wxWindow {
public:
    HostWindow(wxWindow* parent, const wxPoint& pos, const wxSize& size, WBControl* owner);
    // After this the window's handlers find no owner and skip the control, so events that still
    // arrive while the window is being destroyed do not reach a dead object.
    void Detach() { owner_ = nullptr; }

private:
    WBControl* owner_;
};

// Hears the browser's events for its control.
class BrowserSink final : public com::DispatchObject {
public:
    explicit BrowserSink(WBControl* owner) : DispatchObject(webbrowser::DIID_DWebBrowserEvents2), owner_(owner) {}
    // The sink is reference counted, so another holder can keep it alive after its control; with
    // the owner cleared, Invoke swallows what still comes in.
    void Detach() { owner_ = nullptr; }
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>& args, Variant*, EXCEPINFO*) override;

private:
    WBControl* owner_;
};

// The browser events the control raises as its own, by the browser's id.
DISPID RelayedEvent(DISPID browserEvent) {
    switch (browserEvent) {
        case webbrowser::evt::StatusTextChange: return ev::StatusTextChange;
        case webbrowser::evt::BeforeNavigate2: return ev::BeforeNavigate2;
        case webbrowser::evt::CommandStateChange: return ev::CommandStateChange;
        case webbrowser::evt::DocumentComplete: return ev::DocumentComplete;
        case webbrowser::evt::DownloadBegin: return ev::DownloadBegin;
        case webbrowser::evt::DownloadComplete: return ev::DownloadComplete;
        case webbrowser::evt::NavigateComplete2: return ev::NavigateComplete2;
        case webbrowser::evt::NewWindow2: return ev::NewWindow2;
        case webbrowser::evt::ProgressChange: return ev::ProgressChange;
        case webbrowser::evt::TitleChange: return ev::TitleChange;
        case webbrowser::evt::OnVisible: return ev::WBVisible;
        // Zero tells Relay to raise nothing. PageProcessEnded has no case here because Relay deals
        // with it before asking.
        default: return 0;
    }
}

// A null typed as an object, for members and event arguments that stand for an object when there
// is none, instead of a default Variant.
Variant NullDispatch() { return Variant(static_cast<IDispatch*>(nullptr)); }
// The result points at the caller's variable, which must outlive the event; what a handler writes
// is read from that variable afterwards.
Variant Ref(Variant& v) { return Variant::ByRef(&v); }
// An optional argument that was left out becomes a default Variant, so callers can hand it on
// without a test of their own.
Variant Opt(DispCall& c, std::size_t i) { return c.has(i) ? c.arg(i) : Variant(); }

// The window and the browser have separate lifetimes. CreateControlWindow makes the window; its
// first draw, or a request for the browser object, makes the browser, and the browser can go while
// the window stays. Table members therefore have to cope with an empty browser_. Events from the
// browser come in through the sink and Relay, questions from the engine through the HostUIHandler
// methods, and both end in events_.
class WBControl final : public com::ControlObject, public webbrowser::HostUIHandler {
public:
    WBControl() : ControlObject(DIID__DTBL_WB_Control), events_(addEvents(DIID__DTBL_WB_Control_Events)) {
        BuildTable();
    }
    ~WBControl() override {
        // The browser goes first, so that its handler and sink are cut off while the control's
        // members still exist. The window is then detached before Destroy, so its destroy event
        // does not call WindowGone on a control that is being torn down.
        DropBrowser();
        if (window_) {
            static_cast<HostWindow*>(window_)->Detach();
            window_->Destroy();
        }
    }


    // IControl
    HRESULT CreateControlWindow(wxWindow* parent, int x, int y, int w, int h) override {
        if (!parent) return E_INVALIDARG;
        // A control has one window at a time; a second request is refused until WindowGone has
        // cleared the pointer.
        if (window_) return E_UNEXPECTED;
        window_ = new HostWindow(parent, wxPoint(x, y), wxSize(w, h), this);
        ActivateInPlace();
        return S_OK;
    }
    wxWindow* ControlWindow() override { return window_; }

    // The one attempt to make the browser child, at the first draw or when a
    // host needs the browser object before anything was drawn (a new window
    // must be handed its browser at once).
    void CreateBrowser() {
        if (attempted_ || !window_) return;
        // Set before the work starts, so that a draw arriving while the child is being made cannot
        // begin a second one. A failed attempt is not repeated either: later draws stop at the
        // test above.
        attempted_ = true;
        ComPtr<WebBrowser> b = WebBrowser::Create();
        wxSize size = window_->GetClientSize();
        wxWindow* child = b->CreateWindow(window_, 0, 0, size.x, size.y);
        if (!child) {
            // browser_ has not been set yet, so the members go on answering as they do without a
            // browser; the object made here is closed and released.
            b->Close();
            return;
        }
        // Peek and Advance are separate so that an id is used up only once a child exists: the
        // first child gets 0xE900, the next 0xE901, and a failed creation takes none.
        child->SetId(static_cast<int>(g_childIds.Peek()));
        child->SetName(wxString::Format("TBLWBControl%lld", wxGetUTCTimeMillis().GetValue()));
        g_childIds.Advance();
        // Both members are set before the handler and the sink are connected, so a call that
        // arrives during the wiring already finds them.
        browser_ = b;
        browserWindow_ = child;
        browser_->SetHostUIHandler(this);
        browser_->SetRecordsHistory(true);  // a panel's own view
        sink_ = com::MakeObject<BrowserSink>(this);
        // The cookie identifies this connection; DropBrowser needs it to undo the Advise.
        com::Advise(browser_.get(), webbrowser::DIID_DWebBrowserEvents2, static_cast<IDispatch*>(sink_.get()), &cookie_);
        // Destroy events travel up from child windows, so the first test lets through only the
        // browser's own window. The second fails once DropBrowser has cleared browserWindow_, so a
        // browser that the control closes itself is not reported as a page closing its window.
        child->Bind(wxEVT_DESTROY, [this, child](wxWindowDestroyEvent& e) {
            e.Skip();
            if (e.GetEventObject() == child && browserWindow_ == child) BrowserWindowGone();
        });
        // The call in CreateControlWindow came before this child existed and could show only the
        // host window.
        ActivateInPlace();
    }

    void LayoutChild() {
        // Size events can come before the browser exists and after it is gone. The child fills the
        // whole client area; CreateBrowser used the same size to begin with.
        if (window_ && browserWindow_) browserWindow_->SetSize(window_->GetClientSize());
    }

    void FocusBody() {
        if (!browser_) return;
        ComPtr<IDispatch> doc = browser_->Document();
        Variant body;
        // A document may be absent or have no body yet. The focus then simply stays on the host
        // window, and no error is reported.
        if (!doc || FAILED(com::GetProperty(doc.get(), "body", &body)) || !body.isObject()) return;
        com::CallMethod(body.asDispatch().get(), "focus");
    }

    // The host window was destroyed (Remove, or its container went).
    void WindowGone() {
        DropBrowser();
        // Cleared so that neither the destructor nor a later Remove destroys the window a second
        // time.
        window_ = nullptr;
    }

    // A key on the control's own window.
    void OwnKey(DISPID event, std::int16_t code, int mask) {
        // KeyPress carries the character alone, the other two also the mask. TranslateAccelerator
        // raises the same shapes, so the host handles keys from the page and from this window
        // alike.
        if (event == ev::KeyPress) Fire(event, {Variant(code)});
        else Fire(event, {Variant(code), Variant(static_cast<std::int16_t>(mask))});
    }

    void Relay(DISPID browserEvent, std::vector<Variant>& args) {
        // The first argument is left out and the next two are passed on. With fewer than three,
        // control falls through to RelayedEvent, which has no case for this event, and nothing is
        // raised.
        if (browserEvent == webbrowser::evt::PageProcessEnded && args.size() >= 3) {
            Fire(ev::PageProcessEnded, {args[1], args[2]});
            return;
        }
        DISPID id = RelayedEvent(browserEvent);
        // The browser's own argument list is handed on, so by-reference arguments still point at
        // the browser's variables and a host's answer written there reaches it.
        if (id != 0) events_.Fire(id, args);
    }

    // HostUIHandler
    HRESULT ShowContextMenu(std::int32_t kind, std::int32_t x, std::int32_t y, IDispatch* commandTarget,
                            IDispatch* element) override {
        // The event gets a reference to this local. Untouched it stays False and the engine hears
        // S_OK; set to True by the host, it gives S_FALSE.
        Variant cancel(false);
        Fire(ev::ShowContextMenu, {Variant(kind), Variant(PointBytes(x, y)), Variant(commandTarget),
                                   element ? Variant(element) : NullDispatch(), Ref(cancel)});
        return ContextMenuAnswer(cancel.asBool());
    }
    HRESULT TranslateAccelerator(const webbrowser::KeyMessage& m) override {
        KeyRoute route = RouteKey(m.message, m.wParam, m.shiftMask);
        // The events carry 16-bit signed integers, so the code is cut to its low half, and one
        // from 0x8000 up goes out negative: 0x8000 becomes -32768.
        auto code = static_cast<std::int16_t>(m.wParam & 0xFFFF);
        auto mask = static_cast<std::int16_t>(m.shiftMask);
        // Only the accelerator event is given a reference to this. On the other routes it stays
        // False, and KeyAnswer returns S_FALSE for them in any case.
        Variant cancel(false);
        switch (route) {
            case KeyRoute::KeyDown: Fire(ev::KeyDown, {Variant(code), Variant(mask)}); break;
            case KeyRoute::KeyUp: Fire(ev::KeyUp, {Variant(code), Variant(mask)}); break;
            case KeyRoute::KeyPress: Fire(ev::KeyPress, {Variant(code)}); break;
            case KeyRoute::Accelerator:
                // Window handles do not fit the record's 32 bits here; the
                // command group is none and the command id 0.
                Fire(ev::TranslateAccelerator, {Variant(MsgBytes(0, m)), Variant(std::int32_t{0}),
                                                Variant(std::int32_t{0}), Variant(mask), Ref(cancel)});
                break;
            case KeyRoute::None: break;
        }
        return KeyAnswer(route, cancel.asBool());
    }
    std::uint32_t GetHostInfoFlags() override { return hostInfoFlags_; }
    // Read from the field at each call, so a value the host puts into DownloadControl counts from
    // the engine's next question on.
    std::int32_t AmbientDownloadControl() override { return downloadControl_; }

private:
    void Fire(DISPID id, std::vector<Variant> args) {
        // A handler may release the host's last reference to the control. This one keeps the
        // object, and the connection point it fires through, alive until the event is over.
        ComPtr<WBControl> keep(this);
        events_.Fire(id, args);
    }

    // Lets go of the browser without raising WindowClosing: the control is
    // going, and its host knows.
    void DropBrowser() {
        // The destructor, WindowGone and BrowserWindowGone all end here, sometimes one after the
        // other; a later call finds nothing left to do.
        if (!browser_) return;
        // The members are emptied before the browser is touched, so whatever closing sets off
        // already sees a control without a browser. The local reference keeps the object alive
        // until Close has returned.
        ComPtr<WebBrowser> b = std::move(browser_);
        browser_ = nullptr;
        browserWindow_ = nullptr;
        // The handler and the sink are cut off before Close, so that no question or event raised
        // by the closing itself comes back to the control.
        b->SetHostUIHandler(nullptr);
        com::Unadvise(b.get(), webbrowser::DIID_DWebBrowserEvents2, cookie_);
        sink_->Detach();
        sink_ = nullptr;
        b->Close();
    }

    // The page closed its window: the host hears WindowClosing, and the
    // control is then without a browser.
    void BrowserWindowGone() {
        browserWindow_ = nullptr;
        // Here the child goes because the host window is going, not because the page closed
        // itself. No event is raised, and WindowGone does the clearing up.
        if (window_ && window_->IsBeingDeleted()) return;
        // browser_ is still set while the host handles this event, so members such as LocationURL
        // can still ask the browser; HwndOfWB already answers 0.
        Fire(ev::WindowClosing, {});
        DropBrowser();
    }

    void ActivateInPlace() {
        if (g_activating || !window_) return;
        g_activating = true;
        window_->Show();
        if (browserWindow_) browserWindow_->Show();
        g_activating = false;
    }

    // A browser string property: the browser's answer, empty without one.
    void Text(const char* name, DISPID id, std::string (WebBrowser::*read)() const) {
        // The table is built in the constructor, before there is a browser. The lambda therefore
        // keeps the control and the member pointer, and looks at browser_ anew on each read.
        table().get(name, id, [this, read](DispCall& c) {
            c.setResult(Variant(browser_ ? (browser_.get()->*read)() : std::string()));
            return S_OK;
        });
        IgnoredPut(name, id);
    }
    // Makes assigning to a read-only property succeed without effect, so a host that writes to it
    // gets no error.
    void IgnoredPut(const char* name, DISPID id) {
        table().put(name, id, [](DispCall&) { return S_OK; });
    }
    // A Boolean the browser keeps; `none` is the answer without a browser.
    void Flag(const char* name, DISPID id, bool none, bool (WebBrowser::*read)() const,
              void (WebBrowser::*write)(bool)) {
        table()
            .get(name, id, [this, none, read](DispCall& c) {
                c.setResult(Variant(browser_ ? (browser_.get()->*read)() : none));
                return S_OK;
            })
            .put(name, id, [this, write](DispCall& c) {
                bool v = false;
                // The conversion comes before the browser test, so an unusable value fails whether
                // or not there is a browser. A usable one without a browser is accepted and
                // dropped, not kept for later.
                if (HRESULT hr = c.value().toBool(&v); FAILED(hr)) return hr;
                if (browser_) (browser_.get()->*write)(v);
                return S_OK;
            });
    }
    // A value of the control's own.
    void OwnI4(const char* name, DISPID id, std::int32_t* field) {
        // The field must live as long as the table, since both lambdas keep its address; it is
        // meant for members of this same object.
        table()
            .get(name, id, [field](DispCall& c) {
                c.setResult(Variant(*field));
                return S_OK;
            })
            .put(name, id, [field](DispCall& c) { return c.value().toI4(field); });
    }
    // A method that passes straight through; nothing without a browser.
    void Pass(const char* name, DISPID id, void (WebBrowser::*fn)()) {
        table().method(name, id, [this, fn](DispCall&) {
            if (browser_) (browser_.get()->*fn)();
            return S_OK;
        });
    }
    void Navigate(const Variant& url, const Variant& flags, const Variant& target, const Variant& post,
                  const Variant& headers) {
        // Without a browser the request is dropped; it is not held back until one is made.
        if (browser_) browser_->Navigate2(url, flags, target, post, headers);
    }
    ComPtr<IDispatch> Browser() {
        // Unlike the other members, this makes the browser if nothing has been drawn yet. The
        // result is still null when there is no window or the one attempt failed.
        CreateBrowser();
        return browser_ ? ComPtr<IDispatch>(static_cast<IDispatch*>(browser_.get())) : nullptr;
    }

    void BuildTable();

    com::ConnectionPoint& events_;
    // Owned by the wx window tree, not by the control: set by CreateControlWindow and cleared by
    // WindowGone when the window is destroyed.
    wxWindow* window_ = nullptr;
    // Cleared when the child is destroyed or the browser let go. It can be null while browser_ is
    // still set, during WindowClosing, so code that needs the window tests it separately.
    wxWindow* browserWindow_ = nullptr;
    ComPtr<WebBrowser> browser_;
    ComPtr<BrowserSink> sink_;
    DWORD cookie_ = 0;
    bool attempted_ = false;
    std::uint32_t hostInfoFlags_ = 0;
    bool suppressScriptErrors_ = false;
    // Images, videos and background sounds are allowed until the host puts another value.
    std::int32_t downloadControl_ = webbrowser::DLCTL_DLIMAGES | webbrowser::DLCTL_VIDEOS | webbrowser::DLCTL_BGSOUNDS;
};

void WBControl::BuildTable() {
    // The lambdas registered below run later, at the host's calls, and each member that needs the
    // browser tests for it then. The numbers after some methods are the fewest and the most
    // arguments they take.
    auto& t = table();
    t.get("FullName", id::FullName, [this](DispCall& c) {
        c.setResult(Variant(browser_ ? WebBrowser::FullName() : std::string()));
        return S_OK;
    });
    IgnoredPut("FullName", id::FullName);
    Text("LocationName", id::LocationName, &WebBrowser::LocationName);
    Text("LocationURL", id::LocationURL, &WebBrowser::LocationURL);
    t.get("Busy", id::Busy, [this](DispCall& c) {
        c.setResult(Variant(browser_ ? browser_->Busy() : false));
        return S_OK;
    });
    IgnoredPut("Busy", id::Busy);
    OwnI4("DownloadControl", id::DownloadControl, &downloadControl_);
    t.get("HostInfoFlags", id::HostInfoFlags, [this](DispCall& c) {
        c.setResult(Variant(static_cast<std::int32_t>(hostInfoFlags_)));
        return S_OK;
    });
    t.put("HostInfoFlags", id::HostInfoFlags, [this](DispCall& c) {
        std::int32_t v = 0;
        if (HRESULT hr = c.value().toI4(&v); FAILED(hr)) return hr;
        // Stored unsigned but exchanged signed, so flags with the top bit set read as negative
        // numbers and keep their bits: 0x80000000 is -2147483648 to the host.
        hostInfoFlags_ = static_cast<std::uint32_t>(v);
        return S_OK;
    });
    Flag("Offline", id::Offline, true, &WebBrowser::Offline, &WebBrowser::SetOffline);
    Flag("RegisterAsBrowser", id::RegisterAsBrowser, false, &WebBrowser::RegisterAsBrowser,
         &WebBrowser::SetRegisterAsBrowser);
    Flag("RegisterAsDropTarget", id::RegisterAsDropTarget, false, &WebBrowser::RegisterAsDropTarget,
         &WebBrowser::SetRegisterAsDropTarget);
    Flag("Silent", id::Silent, false, &WebBrowser::Silent, &WebBrowser::SetSilent);
    t.get("TopLevelContainer", id::TopLevelContainer, [this](DispCall& c) {
        c.setResult(Variant(browser_ ? browser_->IsTop() : false));
        return S_OK;
    });
    IgnoredPut("TopLevelContainer", id::TopLevelContainer);
    Text("Type", id::Type, &WebBrowser::Type);
    Flag("WBVisible", id::WBVisible, true, &WebBrowser::Visible, &WebBrowser::SetVisible);
    t.get("SuppressScriptErrors", id::SuppressScriptErrors, [this](DispCall& c) {
        c.setResult(Variant(suppressScriptErrors_));
        return S_OK;
    });
    t.put("SuppressScriptErrors", id::SuppressScriptErrors,
          [this](DispCall& c) { return c.value().toBool(&suppressScriptErrors_); });

    Pass("Home", id::Home, &WebBrowser::GoHome);
    Pass("Back", id::Back, &WebBrowser::GoBack);
    Pass("Forward", id::Forward, &WebBrowser::GoForward);
    Pass("Search", id::Search, &WebBrowser::GoSearch);
    Pass("Stop", id::Stop, &WebBrowser::Stop);
    Pass("Refresh", id::Refresh, &WebBrowser::Refresh);
    t.method("Document", id::Document, [this](DispCall& c) {
        ComPtr<IDispatch> d = browser_ ? browser_->Document() : nullptr;
        c.setResult(d ? Variant(d) : NullDispatch());
        return S_OK;
    });
    t.method("ExecWB", id::ExecWB, [this](DispCall& c) {
        std::int32_t cmd = 0, opt = 0;
        if (HRESULT hr = c.i4(0, &cmd); FAILED(hr)) return hr;
        // An option that is left out stays 0.
        if (c.has(1)) c.i4(1, &opt);
        if (!browser_) {
            c.setResult(Variant(std::int32_t{-1}));
            return S_OK;
        }
        Variant in = Opt(c, 2), out;
        HRESULT hr = browser_->ExecWB(cmd, opt, &in, &out);
        // The fourth argument receives the command's output, and is written only if the caller
        // passed one.
        if (c.count() > 3) c.setArg(3, out);
        // The browser's result is returned as a number while the call itself succeeds, so a
        // failing command is something the host reads, not an error it must catch.
        c.setResult(Variant(static_cast<std::int32_t>(hr)));
        return S_OK;
    }, 1, 4);
    t.method("GetProperty", id::GetProperty, [this](DispCall& c) {
        std::string name;
        if (HRESULT hr = c.str(0, &name); FAILED(hr)) return hr;
        c.setResult(browser_ ? browser_->GetProperty(name) : Variant(std::int32_t{1}));
        return S_OK;
    }, 1, 1);
    t.method("PutProperty", id::PutProperty, [this](DispCall& c) {
        std::string name;
        if (HRESULT hr = c.str(0, &name); FAILED(hr)) return hr;
        if (browser_) browser_->PutProperty(name, c.arg(1));
        return S_OK;
    }, 2, 2);
    // Shared by the two members below. It goes through Browser(), so asking for the object before
    // the first draw makes the browser.
    auto browserObject = [this](DispCall& c) {
        ComPtr<IDispatch> b = Browser();
        c.setResult(b ? Variant(b) : NullDispatch());
        return S_OK;
    };
    t.method("GetWebBrowser", id::GetWebBrowser, browserObject);
    // The browser object itself, not its address as a number.
    t.method("pDispOfWB", id::pDispOfWB, browserObject);
    t.method("GetApplication", id::GetApplication, [this](DispCall& c) {
        // The same object as GetWebBrowser gives, but this member never makes the browser: before
        // the first draw the answer can be null.
        c.setResult(browser_ ? Variant(static_cast<IDispatch*>(browser_.get())) : NullDispatch());
        return S_OK;
    });
    t.method("GetWBParent", id::GetWBParent, [this](DispCall& c) {
        // The browser's container is this control.
        c.setResult(browser_ ? Variant(static_cast<IDispatch*>(this)) : NullDispatch());
        return S_OK;
    });
    t.method("GetWBPath", id::GetWBPath, [this](DispCall& c) {
        c.setResult(Variant(browser_ ? WebBrowser::Path() : std::string()));
        return S_OK;
    });
    t.method("HwndOfWB", id::HwndOfWB, [this](DispCall& c) {
        c.setResult(Variant(static_cast<std::int64_t>(browserWindow_ ? winui::IdOf(browserWindow_) : 0)));
        return S_OK;
    });
    t.method("Navigate", id::Navigate, [this](DispCall& c) {
        std::string url;
        // This form insists on an address that converts to a string; Navigate2 below hands its
        // first argument on as it came.
        if (HRESULT hr = c.str(0, &url); FAILED(hr)) return hr;
        Navigate(Variant(url), Opt(c, 1), Opt(c, 2), Opt(c, 3), Opt(c, 4));
        return S_OK;
    }, 1, 5);
    t.method("Navigate2", id::Navigate2, [this](DispCall& c) {
        Navigate(c.arg(0), Opt(c, 1), Opt(c, 2), Opt(c, 3), Opt(c, 4));
        return S_OK;
    }, 1, 5);
    t.method("QueryStatusWB", id::QueryStatusWB, [this](DispCall& c) {
        std::int32_t cmd = 0;
        if (HRESULT hr = c.i4(0, &cmd); FAILED(hr)) return hr;
        c.setResult(Variant(browser_ ? browser_->QueryStatusWB(cmd) : std::int32_t{0}));
        return S_OK;
    }, 1, 1);
    t.method("Refresh2", id::Refresh2, [this](DispCall& c) {
        std::int32_t level = 0;
        if (c.has(0)) {
            if (HRESULT hr = c.i4(0, &level); FAILED(hr)) return hr;
        }
        if (browser_) browser_->Refresh2(level);
        return S_OK;
    }, 0, 1);
    auto renavigate = [this](DispCall&) {
        // Opens the current address as a fresh navigation with default flags, target, post data
        // and headers, so data posted with the earlier request is not sent again.
        if (browser_) Navigate(Variant(browser_->LocationURL()), {}, {}, {}, {});
        return S_OK;
    };
    t.method("ReNavigate", id::ReNavigate, renavigate);
    t.method("ReNavigate2", id::ReNavigate2, renavigate);
    t.method("SetFocusHTMLActiveElement", id::SetFocusHTMLActiveElement, [this](DispCall& c) {
        // The answer becomes 0 only when the page has an active element and its focus call
        // succeeded. A missing browser or document, or a failed call, leaves it at 1.
        std::int32_t answer = 1;
        if (browser_) {
            ComPtr<IDispatch> doc = browser_->Document();
            Variant active;
            if (doc && SUCCEEDED(com::GetProperty(doc.get(), "activeElement", &active)) && active.isObject() &&
                SUCCEEDED(com::CallMethod(active.asDispatch().get(), "focus"))) {
                // Focus inside the page does not by itself give its window the keyboard, so the
                // window is focused as well.
                if (browserWindow_) browserWindow_->SetFocus();
                answer = 0;
            }
        }
        c.setResult(Variant(answer));
        return S_OK;
    });
    t.method("ReadyState", id::ReadyState, [this](DispCall& c) {
        c.setResult(Variant(browser_ ? browser_->ReadyState() : std::int32_t{0}));
        return S_OK;
    });
    t.method("ActivateInPlace", id::ActivateInPlace, [this](DispCall&) {
        ActivateInPlace();
        return S_OK;
    });
    t.method("Remove", id::Remove, [this](DispCall&) {
        // Only the window is destroyed here. Its destroy event leads to WindowGone, which drops
        // the browser; the control object stays as long as the host holds it.
        if (window_) window_->Destroy();
        return S_OK;
    });
    t.method("Snapshot", id::Snapshot, [this](DispCall& c) {
        bool whole = false;
        if (c.has(0)) {
            if (HRESULT hr = c.arg(0).toBool(&whole); FAILED(hr)) return hr;
        }
        // Set first, so that a missing browser or a failed snapshot returns an empty value with
        // S_OK.
        c.setResult(Variant());
        std::vector<std::uint8_t> bytes;
        if (!browser_ || !browser_->SnapshotFile(whole, &bytes)) return S_OK;
        c.setResult(Variant(std::move(bytes)));
        return S_OK;
    }, 0, 1);
    t.method("BeginSnapshot", id::BeginSnapshot, [this](DispCall& c) {
        bool whole = false, begin = true;
        if (HRESULT hr = c.arg(0).toBool(&whole); FAILED(hr)) return hr;
        if (c.has(1))
            if (HRESULT hr = c.arg(1).toBool(&begin); FAILED(hr)) return hr;
        if (!browser_) return S_OK;
        // A second argument left out counts as True. False discards the snapshot instead, and the
        // first argument then has no effect beyond having to convert.
        if (begin) browser_->BeginSnapshot(whole);
        else browser_->DropSnapshot();
        return S_OK;
    }, 1, 2);
    t.method("ResourceSize", id::ResourceSize, [this](DispCall& c) {
        std::string url;
        if (HRESULT hr = c.str(0, &url); FAILED(hr)) return hr;
        // Without a browser the answer is -1, which cannot be mistaken for a resource of no bytes.
        c.setResult(Variant(browser_ ? browser_->ResourceSize(url) : std::int64_t{-1}));
        return S_OK;
    }, 1, 1);
    t.method("RawSource", id::RawSource, [this](DispCall& c) {
        std::string url;
        if (c.count() > 0)
            if (HRESULT hr = c.str(0, &url); FAILED(hr)) return hr;
        std::vector<std::uint8_t> bytes;
        // The result is set only when bytes were obtained; a missing browser or a failed read
        // still ends in S_OK.
        if (browser_ && browser_->RawSource(url, &bytes)) c.setResult(Variant(std::move(bytes)));
        return S_OK;
    }, 0, 1);
    t.get("SecureConnection", id::SecureConnection, [this](DispCall& c) {
        c.setResult(Variant(browser_ ? browser_->SecureConnection() : false));
        return S_OK;
    });
    IgnoredPut("SecureConnection", id::SecureConnection);
    t.method("ClearWebsiteData", id::ClearWebsiteData, [this](DispCall& c) {
        std::int32_t types = 0;
        if (HRESULT hr = c.i4(0, &types); FAILED(hr)) return hr;
        // Clearing does not need a browser: without one the class-wide function does it, and
        // either way its result goes back to the host.
        return browser_ ? browser_->ClearWebsiteData(types) : WebBrowser::ClearContextWebsiteData(types);
    }, 1, 1);
    t.get("PropertyPages", id::PropertyPages, [](DispCall& c) {
        // An array of one entry, the class id of the property page that kClasses registers at the
        // end.
        c.setResult(Variant(std::vector<Variant>{Variant(GuidToString(CLSID_TBL_WB_ControlPropPage))}));
        return S_OK;
    });
    t.get("ProcessLimit", id::ProcessLimit, [](DispCall& c) {
        c.setResult(Variant(static_cast<std::int32_t>(WebBrowser::ProcessLimit())));
        return S_OK;
    });
    t.put("ProcessLimit", id::ProcessLimit, [](DispCall& c) {
        std::int32_t v = 0;
        if (HRESULT hr = c.value().toI4(&v); FAILED(hr)) return hr;
        // The limit belongs to the WebBrowser class, not to one control, so a value put here holds
        // for the others too; zero and negative numbers are turned away first.
        if (v < 1) return E_INVALIDARG;
        WebBrowser::SetProcessLimit(v);
        return S_OK;
    });
}

HRESULT BrowserSink::Invoke(DISPID id, std::uint16_t, std::vector<Variant>& args, Variant*, EXCEPINFO*) {
    if (owner_) owner_->Relay(id, args);
    // The browser hears S_OK for each event, including those not relayed and those that arrive
    // after Detach.
    return S_OK;
}

HostWindow::HostWindow(wxWindow* parent, const wxPoint& pos, const wxSize& size, WBControl* owner)
    : owner_(owner) {
    // The window is made in two steps so that the background style is already set when the native
    // window comes into being, and no erase precedes the first paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // wxWANTS_CHARS lets Tab, Enter and the arrow keys reach the key handlers below instead of
    // being taken for dialog navigation.
    Create(parent, wxID_ANY, pos, size, wxWANTS_CHARS | wxCLIP_CHILDREN | wxBORDER_NONE);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        // A paint handler must create this object even if it draws nothing; on some platforms the
        // area otherwise stays invalid and paint events keep coming.
        wxPaintDC dc(this);
        if (owner_) owner_->CreateBrowser();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        if (owner_) owner_->LayoutChild();
        e.Skip();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        // The page is asked once this focus change is over.
        if (owner_) CallAfter([this] {
                // Tested again because the control may have detached between the focus event and
                // this deferred call.
                if (owner_) owner_->FocusBody();
            });
    });
    // Builds one handler for each of the three key events; the event id it keeps decides which
    // code is sent and, in OwnKey, which arguments.
    auto key = [this](DISPID event) {
        return [this, event](wxKeyEvent& e) {
            int mask = (e.ShiftDown() ? webbrowser::kMaskShift : 0) | (e.ControlDown() ? webbrowser::kMaskCtrl : 0) |
                       (e.AltDown() ? webbrowser::kMaskAlt : 0);
            // KeyPress sends the typed character, the other two a virtual key code worked out from
            // the platform's raw code, matching what page keys deliver.
            std::int16_t code = event == ev::KeyPress
                                    ? static_cast<std::int16_t>(e.GetUnicodeKey())
                                    : static_cast<std::int16_t>(webbrowser::VirtualKeyOf(e.GetRawKeyCode()));
            if (owner_) owner_->OwnKey(event, code, mask);
            // Without Skip, wx would not turn a key-down into the character event, and KeyPress
            // would not be raised.
            e.Skip();
        };
    };
    Bind(wxEVT_KEY_DOWN, key(ev::KeyDown));
    Bind(wxEVT_CHAR, key(ev::KeyPress));
    Bind(wxEVT_KEY_UP, key(ev::KeyUp));
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        e.Skip();
        // Destroy events of the browser's window also arrive here from below; only this window's
        // own end counts as WindowGone.
        if (e.GetEventObject() == this && owner_) owner_->WindowGone();
    });
}

HRESULT CreateControl(REFIID riid, void** ppv) { return com::CreateAs<WBControl>(riid, ppv); }

// The "General" page (dialog 200): it holds no field and exchanges no
// property with the control.
class PropPage final : public com::DispatchObject {
public:
    PropPage() : DispatchObject(IID_IDispatch) {
        // Neither property has a put, so both can only be read.
        table()
            .get("Caption", id::PageCaption, [](DispCall& c) {
                c.setResult(Variant("General"));
                return S_OK;
            })
            .get("DialogId", id::PageDialog, [](DispCall& c) {
                c.setResult(Variant(std::int32_t{200}));
                return S_OK;
            });
    }
};

HRESULT CreatePropPage(REFIID riid, void** ppv) { return com::CreateAs<PropPage>(riid, ppv); }

}  // namespace

// One row per class the server can make, each with its class id, its names and the function that
// creates an instance.
const com::ClassInfo kClasses[] = {
    {CLSID_TBL_WB_Control, kProgId, "TBL_WB_Control.TBL_WB_Control_Ctrl", "TBL_WB_Control Control", &CreateControl,
     true},
    {CLSID_TBL_WB_ControlPropPage, kPropPageProgId, nullptr, "TBL_WB_Control Property Page", &CreatePropPage, false},
};

}  // namespace browserhost

TABRELLE_COM_SERVER_EX(browserhost::kClasses, webbrowser::RegisterInstalledVersion, webbrowser::UnregisterInstalledVersion)

// The program asks for this before its window is built: the page process
// then starts while the window is made, not at the first page.
extern "C" __attribute__((visibility("default"))) HRESULT DllPrepare() {
    // The export has C linkage and default visibility so the program can look it up by its plain
    // name. S_OK says nothing about how the warm-up went.
    webbrowser::WebBrowser::WarmUp();
    return S_OK;
}
