#pragma once
// What a view's top browser object and its frame objects share.
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/webkit/dom.h"
#include "platform/webkit/webbrowser.h"

class wxNativeWindow;

namespace webkit {

struct PendingFrame {
    std::string name;
    std::string url;
    ComPtr<WebBrowser> object;
};

struct ViewState : std::enable_shared_from_this<ViewState> {
    WebKitWebView* view = nullptr;
    wxNativeWindow* window = nullptr;
    WebBrowser* top = nullptr;             // not owned: the top object owns us
    com::ConnectionPoint* events = nullptr;
    bool alive = true;
    bool busy = false;
    std::int32_t readyState = kUninitialized;
    std::uint64_t mainFrame = 0;
    std::string ownNavigation;             // a URL this side asked the view to load
    std::string noStoreUrl;                // a page the host asked to keep out of the caches
    std::map<std::uint64_t, ComPtr<WebBrowser>> frames;
    std::vector<PendingFrame> pending;
    std::map<std::pair<std::uint64_t, std::uint32_t>, DomObject*> dom;
    std::map<std::string, std::int64_t> sizes;
    std::deque<GVariant*> pageEvents;      // event records waiting for the idle turn
    ComPtr<EventObject> currentEvent;
    // The page event being answered: one click reaches several listeners,
    // and any of their sinks may cancel it.
    double clickSeq = 0;
    bool clickCancelled = false;
    bool clickHeld = false;
    // The keys and button of a held click being replayed: the navigation it
    // starts carries none of its own.
    struct ReplayKeys {
        bool pending = false, shift = false, ctrl = false, alt = false;
        std::int32_t button = 0;  // the page's numbering: 0 left, 1 middle, 2 right
    } replayKeys;
    std::int32_t downloadControl = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
    HostUIHandler* host = nullptr;
    std::uint32_t hostFlags = 0;
    bool visible = true;
    bool silent = false;
    bool offline = false;
    bool registerAsBrowser = false;
    bool registerAsDropTarget = true;
    // The element the page's last context menu is for (frame, handle).
    std::uint64_t contextFrame = 0;
    std::uint32_t contextElement = 0;

    // Runs fn at the next idle turn, unless the view is gone by then.
    void Post(std::function<void()> fn);
    void Fire(DISPID id, std::vector<Variant> args);
    WebBrowser* FrameObject(std::uint64_t frame);
    // Sends a request to the page and waits for the reply, letting events
    // run. False on time-out or failure, with the reason.
    bool Request(const char* name, GVariant* params, GVariant** reply, std::string* error);
    HRESULT Dom(std::uint64_t frame, const char* op, std::uint32_t handle, const std::string& member,
                std::vector<Variant>& args, Variant* result, EXCEPINFO* excep);
    ComPtr<IDispatch> Root(std::uint64_t frame, const char* which);
    ComPtr<DomObject> Object(std::uint64_t frame, std::uint32_t handle);
    void DrainPageEvents();
    // The engine's answer whether an editing command can run now.
    bool CanExecute(const char* command);
    // The engine's print dialog (print, preview and page setup alike).
    void PrintDialog();
};

}  // namespace webkit
