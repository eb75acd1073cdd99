#pragma once
// What a view's top browser object and its frame objects share.
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/webkit/dom.h"
#include "platform/webkit/gref.h"
#include "platform/webkit/webbrowser.h"

class wxNativeWindow;

namespace webbrowser {

class FindWindow;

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
    bool loadFailed = false;  // the top document's last load failed
    std::int32_t readyState = kUninitialized;
    std::uint64_t mainFrame = 0;
    std::string ownNavigation;             // a URL this side asked the view to load
    // A view taken over from the start-up warm-up: until the host's first
    // navigation it has no page, history or load of the host's, and acts
    // as a new view (fresh); until its held start page's decision has come
    // and been refused, that decision is owed (the first to come).
    bool warmFresh = false;
    bool warmOwed = false;
    std::string noStoreUrl;                // a page the host asked to keep out of the caches
    std::map<std::uint64_t, ComPtr<WebBrowser>> frames;
    std::vector<PendingFrame> pending;
    // Frames (engine ids) whose navigation was decided and has not committed.
    std::set<std::uint64_t> deciding;
    // The document each frame shows now, by frame: its generation.
    std::map<std::uint64_t, std::uint32_t> generations;
    // Page objects alive on this side, by (frame, generation, handle).
    std::map<DomKey, DomObject*> dom;
    // The document and window each frame's page last handed out, by
    // (frame, is the document): while that object lives on this side and
    // the frame shows the same document, it is the answer without asking.
    std::map<std::pair<std::uint64_t, bool>, DomKey> roots;
    // A navigation was decided since the page last finished loading: it may
    // have committed in the page before this side hears of it, so until the
    // engine says the page finished the page is asked for its roots.
    bool navigationDecided = false;
    // Handles to give back to the page, by (frame, generation); sent
    // together at the next idle turn.
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::vector<std::pair<std::uint32_t, std::uint32_t>>> releases;
    bool releaseQueued = false;
    // Bytes each resource's response carried, by URL, with the page load
    // that saw it: a page that commits drops the sizes of pages before.
    struct Size {
        std::int64_t bytes;
        std::uint32_t load;
    };
    std::map<std::string, Size> sizes;
    // The resources the page loaded since its last load started, by URL:
    // where a frame document's raw source is read from (bounded).
    std::map<std::string, GRef<WebKitWebResource>> resources;
    // What each document's page sent of itself once loaded, by (frame,
    // generation), and the documents it was asked of.
    std::map<std::pair<std::uint64_t, std::uint32_t>, Variant> summaries;
    std::set<std::pair<std::uint64_t, std::uint32_t>> summariesAsked;
    std::uint32_t loadSerial = 0;
    std::deque<GVariant*> pageEvents;      // event records waiting for the idle turn
    GVariant* heldComplete = nullptr;      // the top's completion, waiting for the page's title
    // The top document's title as the page told it from its load event on,
    // with the load (loadSerial) and document it came with.
    struct LoadTitle {
        bool known = false;
        std::uint32_t load = 0;
        std::uint32_t generation = 0;
        std::string text;
    } loadTitle;
    std::int64_t windowAskedAt = 0;        // when the page last asked for a new window (monotonic)
    // The event objects of the handlers running now, innermost last:
    // window.event answers the innermost.
    std::vector<ComPtr<EventObject>> eventStack;
    int reading = 0;        // reads of the page waiting for their answer
    bool draining = false;  // page events being delivered
    int drainOwed = 0;      // delivery turns that came while one ran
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
    // The view's last button press: its modifiers, button (0 none yet) and
    // monotonic time.
    struct Press {
        guint state = 0;
        guint button = 0;
        gint64 when = 0;
    } lastPress;
    std::int32_t downloadControl = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
    HostUIHandler* host = nullptr;
    std::uint32_t hostFlags = 0;
    bool visible = true;
    bool silent = false;
    bool recordsHistory = false;  // the top documents go to the history index
    bool offline = false;
    bool registerAsBrowser = false;
    bool registerAsDropTarget = true;
    // The form the page last posted: where to, and its encoded fields.
    std::string postedUrl, postedBody;
    // The element the page's last context menu is for, and what the page
    // told of it (and of its document) for reads made while the host
    // answers the menu, by (handle, member in lower case; "name()" for a
    // method's result).
    ComPtr<DomObject> contextElement;
    std::uint64_t contextFrame = 0;
    std::uint32_t contextGeneration = 0;
    std::map<std::pair<std::uint32_t, std::string>, Variant> contextAnswers;
    std::vector<ComPtr<DomObject>> contextHeld;

    // Runs fn at the next idle turn, unless the view is gone by then.
    void Post(std::function<void()> fn);
    void Fire(DISPID id, std::vector<Variant> args);
    WebBrowser* FrameObject(std::uint64_t frame);
    // Sends a request to the page and waits for the reply, letting events
    // run (page events wait until the outermost request is answered).
    // kRequestTimedOut when the page did not answer in time, E_FAIL on
    // another failure, with the reason.
    HRESULT Request(const char* name, GVariant* params, VariantRef* reply, std::string* error);
    // When a request sent now stops counting: the page does not act on it
    // afterwards (monotonic microseconds, the same clock in both processes).
    static std::int64_t Deadline();
    HRESULT Dom(const DomKey& target, const char* op, const std::string& member, std::vector<Variant>& args,
                Variant* result, EXCEPINFO* excep);
    ComPtr<IDispatch> Root(std::uint64_t frame, const char* which);
    // The object for a handle the page just handed out: each hand-out is
    // counted, so that the release gives back as many.
    ComPtr<DomObject> Adopt(const DomKey& key, bool document);
    // False once the frame shows another document (or is gone).
    bool Current(std::uint64_t frame, std::uint32_t generation) const;
    // A frame committed a new document: the objects of the one before are
    // gone, and their handles are not given back (the page dropped them).
    void NewDocument(std::uint64_t frame, std::uint32_t generation, bool main);
    void Release(const DomKey& key, std::uint32_t count);
    void SendReleases();
    void RecordSize(const std::string& url, std::int64_t bytes);
    // A value of the page as this side holds it: lists become arrays, an
    // element of document doc its object, a resource address its size.
    Variant FromWire(GVariant* value, const DomKey& doc);
    // A collection's rows as the page sent them (one text of cells).
    Variant Table(GVariant* record, const DomKey& doc);
    // The pushed summary record as the array tabrelle.summary gives.
    Variant SummaryFrom(GVariant* record, const DomKey& doc);
    // Asks the page, without waiting, for the summary of each document its
    // frames show that has none yet; each lands in summaries as it comes.
    void AskSummaries();
    void DrainPageEvents();
    // The page's record of a context menu (see contextAnswers).
    void TakeContext(std::uint64_t frame, std::uint32_t generation, GVariant* record);
    // A read answered from that record while the host answers the menu.
    bool ContextAnswer(const DomKey& key, const std::string& member, Variant* out) const;
    // The page's process ended: frames, objects and load state are reset.
    void PageProcessGone();
    // The engine's answer whether an editing command can run now.
    bool CanExecute(const char* command);
    // The bytes a frame's document (the one it shows now) was received as,
    // from the engine's cache, never fetched again; E_FAIL with the reason
    // when the cache has none (a response the engine could not keep).
    HRESULT FrameRawSource(std::uint64_t frame, std::vector<std::uint8_t>* out, std::string* error);
    // The main frame's document bytes as the engine received them.
    bool MainRawSource(std::vector<std::uint8_t>* out);
    // The engine's print dialog (print, preview and page setup alike).
    void PrintDialog();
    void PageSetupDialog();
    // Asks where and how to save the page; S_OK when saved or cancelled.
    HRESULT SaveAsDialog();
    // The page's find window (one per view): opened, or brought forward;
    // closed when the view goes or shows another document.
    FindWindow* find = nullptr;
    // A picture of the view asked for ahead (BeginSnapshot), taken by the
    // next snapshot of the same region; dropped when the page changes
    // document or the caller lets it go.
    struct Picture {
        bool whole = false;  // of the whole document, not the view
        bool done = false;   // answered, and for a file written
        cairo_surface_t* surface = nullptr;
        bool file = false;  // wanted as a .BMP file, written as it lands
        bool written = false;
        std::vector<std::uint8_t> bytes;
        ~Picture() {
            if (surface) cairo_surface_destroy(surface);
        }
    };
    std::shared_ptr<Picture> picture;
    void OpenFind();
    void CloseFind();
};

}  // namespace webbrowser
