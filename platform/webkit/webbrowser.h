#pragma once
// The browser object model over WebKitGTK: one browser object per view
// (the top document) and one per frame, HTML documents, windows and
// elements reached through our web-process extension.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/webkit/keys.h"

class wxWindow;
class wxImage;
typedef struct _WebKitWebView WebKitWebView;

namespace webbrowser {

inline constexpr IID IID_IWebBrowser2 = GuidLiteral("{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}");
inline constexpr IID DIID_DWebBrowserEvents2 = GuidLiteral("{34A715A0-6587-11D0-924A-0020AFC7AC4D}");
inline constexpr IID IID_IHTMLDocument2 = GuidLiteral("{332C4425-26CB-11D0-B483-00C04FD90119}");
inline constexpr IID DIID_HTMLDocumentEvents = GuidLiteral("{3050F260-98B5-11CF-BB82-00AA00BDCE0B}");
inline constexpr IID DIID_HTMLWindowEvents = GuidLiteral("{96A0A4E0-D062-11CF-94B6-00AA0060275C}");
inline constexpr IID DIID_HTMLElementEvents = GuidLiteral("{3050F33C-98B5-11CF-BB82-00AA00BDCE0B}");

// Events of the browser object (DWebBrowserEvents2).
namespace evt {
constexpr DISPID StatusTextChange = 102;
constexpr DISPID DownloadComplete = 104;
constexpr DISPID CommandStateChange = 105;
constexpr DISPID DownloadBegin = 106;
constexpr DISPID ProgressChange = 108;
constexpr DISPID TitleChange = 113;
constexpr DISPID BeforeNavigate2 = 250;
constexpr DISPID NewWindow2 = 251;
constexpr DISPID NavigateComplete2 = 252;
constexpr DISPID OnVisible = 254;
constexpr DISPID DocumentComplete = 259;
constexpr DISPID WindowClosing = 263;
// The view's page process ended: (pDisp top browser, reason Long, text).
// Busy and ReadyState are reset and the page's objects are gone; the next
// Navigate2 starts a new process.
constexpr DISPID PageProcessEnded = 290;
}  // namespace evt

// Why a page process ended.
enum PageProcessEnd : std::int32_t { kPageCrashed = 0, kPageOverMemory = 1, kPageEndedByUs = 2 };

// Events of documents, windows and elements.
namespace htmlevt {
constexpr DISPID onclick = -600;
constexpr DISPID onkeydown = -602;
constexpr DISPID onkeypress = -603;
constexpr DISPID onmousedown = -605;
constexpr DISPID onmouseup = -607;
constexpr DISPID onerror = 1002;
constexpr DISPID onload = 1003;
constexpr DISPID onunload = 1008;
constexpr DISPID oncontextmenu = 1023;
constexpr DISPID onstop = 1026;
}  // namespace htmlevt

constexpr std::int32_t CSC_NAVIGATEFORWARD = 1;
constexpr std::int32_t CSC_NAVIGATEBACK = 2;

// Commands of ExecWB / QueryStatusWB.
enum OleCmd : std::int32_t {
    OLECMDID_SAVEAS = 4,
    OLECMDID_PRINT = 6,
    OLECMDID_PRINTPREVIEW = 7,
    OLECMDID_PAGESETUP = 8,
    OLECMDID_PROPERTIES = 10,
    OLECMDID_CUT = 11,
    OLECMDID_COPY = 12,
    OLECMDID_PASTE = 13,
    OLECMDID_UNDO = 15,
    OLECMDID_SELECTALL = 17,
    OLECMDID_FIND = 32,
};
// A read or call of the page that got no answer in time (ERROR_TIMEOUT);
// the page does not act on it afterwards.
constexpr HRESULT kRequestTimedOut = static_cast<HRESULT>(0x800705B4);
constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040100);
constexpr HRESULT OLECMDERR_E_DISABLED = static_cast<HRESULT>(0x80040101);
constexpr std::int32_t OLECMDF_SUPPORTED = 1;
constexpr std::int32_t OLECMDF_ENABLED = 2;

// What ClearWebsiteData forgets.
constexpr std::int32_t kClearCache = 2;
constexpr std::int32_t kClearCookies = 16;

// Flags of Navigate2.
constexpr std::int32_t kNavNoHistory = 2;
constexpr std::int32_t kNavNoReadFromCache = 4;
constexpr std::int32_t kNavNoWriteToCache = 8;

// Download-control flags of the host (images, videos, sounds).
constexpr std::int32_t DLCTL_DLIMAGES = 0x10;
constexpr std::int32_t DLCTL_VIDEOS = 0x20;
constexpr std::int32_t DLCTL_BGSOUNDS = 0x40;

// READYSTATE values.
enum ReadyState : std::int32_t { kUninitialized = 0, kLoading = 1, kLoaded = 2, kInteractive = 3, kComplete = 4 };

// Context-menu kinds the host is told.
enum ContextMenuKind : std::int32_t {
    CONTEXT_MENU_DEFAULT = 0,
    CONTEXT_MENU_IMAGE = 1,
    CONTEXT_MENU_CONTROL = 2,
    CONTEXT_MENU_TEXTSELECT = 4,
    CONTEXT_MENU_ANCHOR = 5,
};

// HTML commands of the command target handed with a context menu.
enum HtmlCmd : std::int32_t {
    IDM_COPY = 15,
    IDM_CUT = 16,
    IDM_DELETE = 17,
    IDM_PASTE = 26,
    IDM_SELECTALL = 31,
    IDM_PRINT = 27,
    IDM_PROPERTIES = 28,
    IDM_UNDO = 43,
    IDM_FIND = 67,
    IDM_SAVETARGET = 2268,
    IDM_SAVEPICTURE = 2270,
};
inline constexpr IID IID_IOleCommandTarget = GuidLiteral("{B722BCCB-4E68-101B-A2BC-00AA00404770}");

// What the host decides for its view. The engine asks it synchronously from
// its own notifications: an answer must not let pending events run.
class HostUIHandler {
public:
    // S_OK: the host showed a menu of its own and the engine shows none;
    // S_FALSE: the engine shows its own. The point is in screen pixels.
    virtual HRESULT ShowContextMenu(std::int32_t kind, std::int32_t x, std::int32_t y, IDispatch* commandTarget,
                                    IDispatch* element) = 0;
    // S_OK: the host took the key; S_FALSE: the engine processes it.
    virtual HRESULT TranslateAccelerator(const KeyMessage& msg) = 0;
    // Asked as each page starts.
    virtual std::uint32_t GetHostInfoFlags() = 0;
    // The download-control ambient (DLCTL_ flags), asked as each page starts.
    virtual std::int32_t AmbientDownloadControl() = 0;

protected:
    ~HostUIHandler() = default;
};

struct ViewState;

// A browser object: the top document's (owns the view) or a frame's.
class WebBrowser : public com::DispatchObject {
public:
    // A new top-level browser. Its view is made by CreateWindow; while a
    // NewWindow2 event is being answered the view is made related to the
    // opener at once, as the engine needs it.
    static ComPtr<WebBrowser> Create();
    ~WebBrowser() override;

    // Makes the view inside parent; a second call only moves it.
    wxWindow* CreateWindow(wxWindow* parent, int x, int y, int width, int height);
    wxWindow* Window() const;
    WebKitWebView* View() const;
    // Tears the view down (the host's window goes); members then do nothing.
    void Close();
    bool IsTop() const { return top_; }

    HRESULT Navigate2(const Variant& url, const Variant& flags = {}, const Variant& target = {},
                      const Variant& postData = {}, const Variant& headers = {});
    void GoBack();
    void GoForward();
    // The user's home and search pages (the browser settings' "Start Page"
    // and "Search Page"), about:blank when none is set.
    void GoHome();
    void GoSearch();
    void Stop();
    void Refresh();
    void Refresh2(std::int32_t level);
    std::string LocationURL() const;
    std::string LocationName() const;
    bool Busy() const;
    std::int32_t ReadyState() const;
    // The current HTML document, or null.
    ComPtr<IDispatch> Document();
    HRESULT ExecWB(std::int32_t cmd, std::int32_t option, Variant* in, Variant* out);
    std::int32_t QueryStatusWB(std::int32_t cmd);
    // A 24-bit picture of the visible part (or the whole document).
    bool Snapshot(bool wholeDocument, wxImage* out, int timeoutMs = 5000);
    // The same picture as a whole 24-bit .BMP file, written straight from
    // the engine's surface.
    bool SnapshotFile(bool wholeDocument, std::vector<std::uint8_t>* out, int timeoutMs = 5000);
    // Asks the engine for the picture now, without waiting: the next
    // Snapshot/SnapshotFile of the same region takes it, as it was when
    // asked. A new document, another begin or DropSnapshot lets it go.
    void BeginSnapshot(bool wholeDocument);
    void DropSnapshot();
    // Images, videos and sounds by the DLCTL_ flags.
    void SetDownloadControl(std::int32_t flags);
    // Bytes that the response of url carried (its length, else the bytes
    // received); -1 when this view saw no such response.
    std::int64_t ResourceSize(const std::string& url) const;
    // The bytes the engine received for a document, never fetched again:
    // url "" or the top's address for the top document; a frame's address
    // for that frame's document (from the engine's cache); else the
    // resource of that address the page loaded, else the URL cache's copy.
    // False when none is known.
    bool RawSource(const std::string& url, std::vector<std::uint8_t>* out);
    // The top document came over https with a certificate and no
    // certificate error, and its load did not fail.
    bool SecureConnection() const;
    // Makes the engine forget what it stored for every site in this view's
    // context (the process's one context without a view): bit kClearCache
    // the disk and memory caches, bit kClearCookies the cookies; other bits
    // do nothing. Lets events run until the engine has finished, at most
    // timeoutMs: S_OK once done; kRequestTimedOut when it did not answer in
    // time or waiting is not allowed here (the clear still goes on); E_FAIL
    // when the engine failed.
    HRESULT ClearWebsiteData(std::int32_t types, int timeoutMs = 10000);
    // The same for the process's one context, for a host without a view.
    static HRESULT ClearContextWebsiteData(std::int32_t types, int timeoutMs = 10000);

    // The host's decisions on menus, keys and ambients; not owned, null to
    // let go.
    void SetHostUIHandler(HostUIHandler* handler);
    // The host flags as the host last answered them.
    std::uint32_t HostInfoFlags() const;

    // Values a host stores on the browser by name; empty when never stored.
    void PutProperty(const std::string& name, const Variant& value);
    Variant GetProperty(const std::string& name) const;
    bool Visible() const;
    // Shows or hides the view and raises OnVisible.
    void SetVisible(bool visible);
    // Silent: the page's script dialogs are answered without being shown.
    bool Silent() const;
    void SetSilent(bool silent);
    // A panel's view: its top documents and their titles go to the program's
    // history index (helper views keep none). Off by default.
    void SetRecordsHistory(bool on);
    bool Offline() const;
    void SetOffline(bool offline);
    bool RegisterAsBrowser() const;
    void SetRegisterAsBrowser(bool value);
    bool RegisterAsDropTarget() const;
    void SetRegisterAsDropTarget(bool value);
    // "HTML Document" for a page, else the document's MIME type.
    std::string Type() const;
    // The program's file and folder.
    static std::string FullName();
    static std::string Path();

    // Starts a page process ahead of the first view, which takes it over:
    // the engine starts one only at a view's first load otherwise.
    static void WarmUp();
    // How long a read from a document waits for the page (ms).
    static void SetRequestTimeout(int ms);
    // How many page processes the views of this program share (default 8):
    // a view made while that many exist joins the one serving fewest views.
    static void SetProcessLimit(int processes);
    static int ProcessLimit();
    // The id of the process that shows this view's page now; 0 when none
    // answers (asked of the page, so it lets events run).
    std::int64_t PageProcessId();

    // Made by the view for itself and for each of its frames.
    WebBrowser(std::shared_ptr<ViewState> state, bool top);
    // A frame's name and address as the page last reported them.
    std::string frameName_;
    std::string frameUrl_;

    // Left, Top, Width and Height: the view's window in its parent, or a
    // frame's place in its page and its window's inner size.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Rect Extent() const;

private:
    void BuildTable();
    std::uint64_t FrameId() const;

    std::shared_ptr<ViewState> state_;
    bool top_;
    std::map<std::string, Variant> properties_;
};

}  // namespace webbrowser

// The name callers used before; goes once they use the one above.
namespace webkit = webbrowser;
