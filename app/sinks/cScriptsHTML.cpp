/*
 * Holds one script element, listens for its clicks and answers questions about its markup.
 * SetScript drops the old binding before it makes the new one, and Unhook undoes it. The element's
 * text is read afresh for each question, so the answers follow changes in the page.
 */
#include "app/sinks/cScriptsHTML.h"

#include "app/foundation/conversions.h"
#include "app/panels/cSinkArrayClass.h"
#include "app/panels/latebound.h"
#include "platform/com/object.h"
#include "platform/webkit/webbrowser.h"

namespace tabrelle {

namespace lb = latebound;

// Reference counted, so it can outlive the sink; Detach clears owner_, and later events are then
// answered with S_OK and no result.
class cScriptsHTML::Events final : public com::DispatchObject {
public:
    explicit Events(cScriptsHTML* owner) : DispatchObject(webbrowser::DIID_HTMLElementEvents), owner_(owner) {}
    void Detach() { owner_ = nullptr; }
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>&, Variant* result, EXCEPINFO*) override {
        if (owner_ && id == webbrowser::htmlevt::onclick && result) *result = Variant(owner_->m_scriptHTML_onclick());
        return S_OK;
    }

private:
    cScriptsHTML* owner_;
};

cScriptsHTML::cScriptsHTML() = default;

cScriptsHTML::~cScriptsHTML() {
    try {
        Unhook();
    } catch (...) {
    }
}

void cScriptsHTML::Unhook() {
    // Unadvise needs the element and the cookie, so it runs before either is cleared.
    if (script_ && events_) com::Unadvise(script_.get(), webbrowser::DIID_HTMLElementEvents, cookie_);
    if (events_) events_->Detach();
    events_ = nullptr;
    cookie_ = 0;
    script_ = nullptr;
}

bool cScriptsHTML::IsNothing() {
    try {
        return !script_;
    } catch (...) {
        ReportTrapped("Error: ScriptsHTML Class IsNothing Module");
        return false;
    }
}

std::string cScriptsHTML::ScriptOuterHTML() {
    try {
        return lb::GetNamed(script_.get(), "outerHTML").asString();
    } catch (...) {
        ReportTrapped("Error: ScriptsHTML Class ScriptOuterHTML");
        return "";
    }
}

void cScriptsHTML::SetScript(const ComPtr<IDispatch>& element) {
    try {
        Unhook();
        if (!element) return;
        // Kept even when Advise fails below: the markup questions then still work, and Unhook
        // skips Unadvise because events_ is empty.
        script_ = element;
        auto sink = com::MakeObject<Events>(this);
        DWORD cookie = 0;
        HRESULT hr = com::Advise(element.get(), webbrowser::DIID_HTMLElementEvents,
                                 static_cast<IDispatch*>(sink.get()), &cookie);
        if (FAILED(hr)) throw VbError(hr, "Tabrelle", "Automation error");
        events_ = sink;
        cookie_ = cookie;
    } catch (...) {
        ReportTrapped("Error: ScriptsHTML Class SetScript Module");
    }
}

ComPtr<IDispatch> cScriptsHTML::GetScript() {
    try {
        return script_;
    } catch (...) {
        ReportTrapped("Error: ScriptsHTML Class GetScript Module");
        return nullptr;
    }
}

void cScriptsHTML::CheckFunctionName(const std::string& name, bool& result) {
    result = false;
    try {
        if (!script_) return;
        // The name also matches as a prefix: asked for open, a script with function openAll()
        // answers true. A failed read answers false without a report.
        result = ContainsNoCase(lb::GetNamed(script_.get(), "outerHTML").asString(), "function " + name);
    } catch (...) {
        result = false;
    }
}

void cScriptsHTML::CheckIfNewWindow(bool& result) {
    result = false;
    try {
        if (!script_) return;
        result = ContainsNoCase(lb::GetNamed(script_.get(), "innerHTML").asString(), "window.open");
    } catch (...) {
        result = false;
    }
}

void cScriptsHTML::TestPopup(bool& result) { result = true; }

}  // namespace tabrelle
