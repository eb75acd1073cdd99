#pragma once
// The document sink: one per top document and per frame of a panel, bound
// to that document's browser object. This holds its life cycle, the
// identity and state the panel's sink list works with, its progress figure,
// and its answer to the page's new windows.
#include <cstdint>
#include <string>

#include "platform/com/com.h"

namespace tabrelle {

class cClassOIESink {
public:
    cClassOIESink();
    ~cClassOIESink();
    cClassOIESink(const cClassOIESink&) = delete;
    cClassOIESink& operator=(const cClassOIESink&) = delete;

    // Binds the sink to a browser object and hooks its events; `value` is
    // kept and read by nothing.
    void SetBrowser(const ComPtr<IDispatch>& browser, std::int32_t value, const Variant& targetFrame,
                    std::int16_t webNum, std::int16_t elemNum);
    // Lets go of the browser object; the sink stays usable as an empty one.
    void KillMe();

    std::int16_t WebNum = 0;
    std::int16_t ElemNum = 0;
    bool Hurt = false;
    std::string FrameName;
    std::string TargetFrameName;
    bool Stopped = false;

    // Reads the document again: its frame name ("FRAMESET" for a frame set).
    // Element sinks are not kept yet, so there is nothing to enumerate.
    void updateDocObjects(bool enumerate);
    // Hands WebNum and ElemNum to the element sinks (none are held yet).
    void UpdateWebNum() {}
    bool Is_pDispNothing() const { return !browser_; }
    // Unbound, or bound to a browser object that holds no document.
    bool IsSinkNothing();
    ComPtr<IDispatch> pWBSink() const { return browser_; }
    // Identity of the browser object: equal values, same object.
    std::uintptr_t hwnd() const;
    std::string DocURL();
    std::int16_t ReadyState();
    // The document and what the panel reads of it; empty when it cannot be read.
    ComPtr<IDispatch> DocGetObject();
    std::string DocNameProp();
    std::string DocTitle();
    std::string DocElemOuterHTML();
    std::string DocOuterText();
    std::string DocBodyTagName();
    ComPtr<IDispatch> ActiveElem();
    void DocSetFocus();
    void FrameProperties();
    std::int16_t ScriptCount() const { return 0; }
    std::string ScriptOuterHTML(std::int16_t index);
    // 0 to 100, from the last progress event of the browser object.
    double PercentDone() const { return percentDone_; }
    static double PercentOf(std::int32_t progress, std::int32_t progressMax);

    // A cancelled window gets no view on our engine, so nothing needs to
    // absorb it: this stays empty and is what a cancelled answer hands back.
    ComPtr<IDispatch> m_oWbTemp;

    // Handlers of the browser object's events.
    void m_oWbSink_NewWindow2(Variant& ppDisp, Variant& Cancel);
    void m_oWbSink_ProgressChange(std::int32_t progress, std::int32_t progressMax);

private:
    class EventSink;
    void ResetNavigationState();
    void Unhook();

    ComPtr<IDispatch> browser_;
    ComPtr<EventSink> events_;
    DWORD cookie_ = 0;
    double percentDone_ = 0;
    std::int32_t value_ = 0;
};

}  // namespace tabrelle
