#pragma once
// The document sink: one per top document and per frame of a panel, bound
// to that document's browser object. It hears the browser object, the
// current document and the document's window, reads the document for the
// panel, carries out its commands and keeps the element sinks of its
// document: one link sink per link, one image sink per image (in mark-images
// mode) and one script sink per script.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com.h"

namespace tabrelle {

class cScriptsHTML;
class cLinksHTML;
class cimgHTML;

struct DocRect {
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

class cClassOIESink : public std::enable_shared_from_this<cClassOIESink> {
public:
    cClassOIESink();
    ~cClassOIESink();
    cClassOIESink(const cClassOIESink&) = delete;
    cClassOIESink& operator=(const cClassOIESink&) = delete;

    // ---- life cycle ----
    // Binds the sink to a browser object and hooks its events; `value` is
    // kept and read by nothing.
    void SetBrowser(const ComPtr<IDispatch>& browser, std::int32_t value, const Variant& targetFrame,
                    std::int16_t webNum, std::int16_t elemNum);
    // Lets go of the element sinks; the sink stays usable.
    void KillMe();
    // Unhooks the document and window and lets go of everything read of them.
    void KillSinks();

    // ---- fields ----
    std::int16_t WebNum = 0;
    std::int16_t ElemNum = 0;
    bool Hurt = false;
    bool Navigating = false;
    bool ClickOverRide = false;
    bool Loaded = false;
    bool Stopped = false;
    bool DownloadStarted = false;
    bool UpdatingDocObjects = false;
    bool EnumLinksBusy = false, EnumImagesBusy = false, EnumScriptsBusy = false;
    std::string FrameName;
    std::string TargetFrameName;
    std::int32_t Progress = 0, ProgressMax = 0;
    ComPtr<IDispatch> EventObject;
    ComPtr<IDispatch> DocRef;
    // A cancelled window gets no view on our engine, so nothing needs to
    // absorb it: this stays empty and is what a cancelled answer hands back.
    ComPtr<IDispatch> m_oWbTemp;
    // The hooked document and window (events arrive while they are held).
    IDispatch* m_docHTML() const { return doc_.get(); }
    IDispatch* m_winHTML() const { return win_.get(); }

    // ---- re-binding ----
    void updateDocObjects(bool enumerateLinks);
    bool IsSinkNothing();
    // What IsSinkNothing reads of its document, in one request: a caller
    // reading that document anyway asks for these names along with its own
    // and hands over the answers (for the document read), sparing a trip.
    static constexpr const char* kValidityNames = "body.tagName,parentWindow,frames.name";
    bool IsSinkNothing(IDispatch* readDoc, const std::vector<Variant>& answers);
    void ResetScriptArray();
    void ResetImageArray();
    void ResetLinksArray();
    // Holds the document's clicks in the page while a flag that cancels them
    // is set, so that a False answer still stops the click.
    void UpdateClickHold();

    // ---- element sinks ----
    // Link sinks from the document's links, in collection order (link
    // enumeration); image sinks from its images (mark-images mode).
    void EnumLinks();
    void EnumImages();
    // The slot's link or image sink, made unbound when the slot is empty.
    cLinksHTML& LinkSink(std::int32_t index);
    cimgHTML& ImageSink(std::int32_t index);
    // Upper bounds; -1 when the array has no slots.
    std::int16_t UboundLinkSinks();
    std::int32_t UboundImageSinks();
    std::int32_t UboundScriptSinks();
    // Let go of every element sink of the array and erase it.
    void KillLinkSinks();
    void KillImageSinks();
    void KillScriptSinks();
    // Every link of the document as (href, inner text), in one read.
    std::vector<std::pair<std::string, std::string>> LinkRows();

    // ---- script sinks ----
    void EnumScripts();
    void CheckScriptArrayforScript(const std::string& name);
    void UpdateWebNum();
    // The slot's script sink, made unbound when the slot is empty.
    cScriptsHTML& ScriptSink(std::int32_t index);
    std::int16_t ScriptCount();
    std::string ScriptOuterHTML(std::int16_t index);

    // ---- accessors of the browser object ----
    bool TopLevelContainer();
    std::int32_t Width();
    std::int32_t Height();
    std::int32_t Top();
    std::int32_t Left();
    std::string DocURL();
    std::int16_t ReadyState();
    ComPtr<IDispatch> pWBSink();
    bool Is_pDispNothing() const { return !browser_; }
    // Identity of the browser object's application: equal values, same object.
    std::uintptr_t hwnd();

    // ---- accessors of the document ----
    bool IsDocNothing();
    std::string DocTitle();
    std::string DocBodyTagName();
    std::string DocOuterText();
    std::int32_t OuterTextLength();
    std::int32_t OuterHTMLLength();
    std::int16_t LinksLength();
    std::string LinkItem_href(std::int16_t index);
    std::string LinkItem_Text(std::int16_t index);
    std::int16_t ImageCount();
    std::int32_t ImageSize(const Variant& index);
    ComPtr<IDispatch> Selection();
    std::string SelectionType();
    std::string SelectedText(bool asHTML);
    ComPtr<IDispatch> DocGetObject();
    std::uintptr_t Doc_hWnd();
    std::string DocNameProp();
    std::string DocElemOuterHTML();
    // The document's source as it was received, or the reader's own failure text.
    std::string DocElemOuterRAWHTML();
    bool DocBodyReadyStateComplete();
    DocRect DocScrollRect();
    DocRect DocClientRect();
    DocRect DocOffsetRect();
    ComPtr<IDispatch> ActiveElem();

    // ---- commands ----
    void Paste();
    void SaveTargetAS();
    void SaveLinkedImageAs();
    void SaveImageAs();
    void PrintFrame();
    void FrameProperties();
    void LinkProperties();
    void LinkPropertiesURL();
    void CtrlProperties();
    void RePaintBrowser();
    void DocSetFocus();

    // 0 to 100, from the last progress event of the browser object.
    double PercentDone() const { return percentDone_; }
    static double PercentOf(std::int32_t progress, std::int32_t progressMax);

    // ---- handlers ----
    void m_oWbSink_NewWindow2(Variant& ppDisp, Variant& Cancel);
    void m_oWbSink_ProgressChange(std::int32_t progress, std::int32_t progressMax);
    void m_oWbSink_BeforeNavigate2();
    void m_oWbSink_DocumentComplete() {}
    void m_oWbSink_DownloadBegin() { DownloadStarted = true; }
    void m_oWbSink_DownloadComplete();
    void m_oWbSink_NavigateComplete2();
    bool m_docHTML_onclick();
    // The link under the document's click, asked before the document: its
    // sink's answer (True when no link sink is under it).
    bool LinkClickFirst();
    // The engine decided a new window since the last mouse press in a page,
    // or the page of pageObject asked for one after it sent the event being
    // handled: the window of the click now heard was decided before its
    // sinks ran.
    static bool WindowDecidedSincePress(IDispatch* pageObject);
    void m_docHTML_onkeydown();
    void m_docHTML_onmousedown();
    void m_docHTML_onmouseup();
    bool m_docHTML_onstop();
    void m_winHTML_onerror();

private:
    class EventSink;
    class DocEvents;
    class WinEvents;
    void ResetNavigationState();
    void Unhook();
    std::shared_ptr<cClassOIESink> SinkFor(std::vector<Variant>& args);
    void HookDocument(const ComPtr<IDispatch>& doc);
    void HookWindow(const ComPtr<IDispatch>& win);
    void StripUnloadHandler();
    void DocumentCommand(std::int32_t cmd, const Variant& in, const char* notAvailable, const std::string& title,
                         const char* afterTitle);
    DocRect BodyRect(const char* left, const char* top, const char* width, const char* height);
    // The browser object's document; raises error 91 without one.
    ComPtr<IDispatch> BrowserDocument();
    // A frame of the page that is gone answers nothing and reports nothing.
    bool Gone();
    void ReportUnlessGone(const std::string& title);

    ComPtr<IDispatch> browser_;
    ComPtr<EventSink> events_;
    DWORD cookie_ = 0;
    ComPtr<IDispatch> doc_;
    ComPtr<DocEvents> docEvents_;
    DWORD docCookie_ = 0;
    ComPtr<IDispatch> win_;
    ComPtr<WinEvents> winEvents_;
    DWORD winCookie_ = 0;
    bool clicksHeld_ = false;
    std::vector<std::shared_ptr<cLinksHTML>> linkSinks_;
    bool linksDimensioned_ = false;
    std::vector<std::shared_ptr<cimgHTML>> imageSinks_;
    bool imagesDimensioned_ = false;
    std::vector<std::shared_ptr<cScriptsHTML>> scriptSinks_;
    bool scriptsDimensioned_ = false;
    double percentDone_ = 0;
    std::int32_t value_ = 0;
};

}  // namespace tabrelle
