#pragma once
// The script sink: one SCRIPT element of a document, asked whether a named
// function of it opens a window. A click on the element does nothing.
#include <cstdint>
#include <string>

#include "platform/com/com.h"

namespace tabrelle {

class cScriptsHTML {
public:
    cScriptsHTML();
    ~cScriptsHTML();
    cScriptsHTML(const cScriptsHTML&) = delete;
    cScriptsHTML& operator=(const cScriptsHTML&) = delete;

    std::int16_t WebNum = 0;
    std::int16_t ElemNum = 0;
    std::string ParentURL;

    bool IsNothing();
    std::string ScriptOuterHTML();
    void SetScript(const ComPtr<IDispatch>& element);
    ComPtr<IDispatch> GetScript();
    // "function " + name somewhere in the element's outer HTML, any case.
    void CheckFunctionName(const std::string& name, bool& result);
    // "window.open" somewhere in its inner HTML, any case.
    void CheckIfNewWindow(bool& result);
    void TestPopup(bool& result);

    // The element's click handler: the click's default action is cancelled.
    bool m_scriptHTML_onclick() { return false; }

private:
    class Events;
    void Unhook();
    ComPtr<IDispatch> script_;
    ComPtr<Events> events_;
    DWORD cookie_ = 0;
};

// Case-insensitive search from the first character.
bool ContainsNoCase(const std::string& text, const std::string& what);

}  // namespace tabrelle
