#pragma once
// The browser object model over WebKitGTK: one browser object per view
// (the top document) and one per frame, HTML documents, windows and
// elements reached through our web-process extension.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/com.h"

class wxWindow;
class wxImage;
typedef struct _WebKitWebView WebKitWebView;

namespace webkit {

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
}  // namespace evt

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
constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040100);
constexpr std::int32_t OLECMDF_SUPPORTED = 1;
constexpr std::int32_t OLECMDF_ENABLED = 2;

// Download-control flags of the host (images, videos, sounds).
constexpr std::int32_t DLCTL_DLIMAGES = 0x10;
constexpr std::int32_t DLCTL_VIDEOS = 0x20;
constexpr std::int32_t DLCTL_BGSOUNDS = 0x40;

// READYSTATE values.
enum ReadyState : std::int32_t { kUninitialized = 0, kLoading = 1, kLoaded = 2, kInteractive = 3, kComplete = 4 };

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
    void GoHome();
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
    // Images, videos and sounds by the DLCTL_ flags.
    void SetDownloadControl(std::int32_t flags);
    // Bytes that the response of url carried (its length, else the bytes
    // received); -1 when this view saw no such response.
    std::int64_t ResourceSize(const std::string& url) const;

    // How long a read from a document waits for the page (ms).
    static void SetRequestTimeout(int ms);

    // Made by the view for itself and for each of its frames.
    WebBrowser(std::shared_ptr<ViewState> state, bool top);
    // A frame's name and address as the page last reported them.
    std::string frameName_;
    std::string frameUrl_;

private:
    void BuildTable();
    std::uint64_t FrameId() const;

    std::shared_ptr<ViewState> state_;
    bool top_;
};

}  // namespace webkit
