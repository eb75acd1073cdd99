#pragma once
// The link sink: one A or AREA element of a document. Its click opens the
// panel's user-click window, classifies script links for the document's
// click handler and the pop-up decision, and hands links to image files to
// the image marking while mark-images mode is on.
//
// A link's click reaches its sink through its document's click (the
// document sink finds the link under the click and asks its sink first), so
// a page of thousands of links needs one listener, not one per link.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/com.h"

namespace tabrelle {

class cimgHTML;
class cSinkArrayClass;

class cLinksHTML {
public:
    cLinksHTML();
    ~cLinksHTML();
    cLinksHTML(const cLinksHTML&) = delete;
    cLinksHTML& operator=(const cLinksHTML&) = delete;

    std::int16_t WebNum = 0;
    std::int16_t ElemNum = 0;
    // Made by a click in mark-images mode to look at the link's target.
    std::shared_ptr<cimgHTML> LinkedImageSink;

    // Hooks the element by its type name ("HTMLAreaElement" or
    // "HTMLAnchorElement"; anything else is not hooked), then takes the numbers.
    void SetLink(const ComPtr<IDispatch>& element, const std::string& typeName, std::int16_t webNum,
                 std::int16_t elemNum);
    // The same, reading the type name from the element.
    void SetLink(const ComPtr<IDispatch>& element, std::int16_t webNum, std::int16_t elemNum);
    // The hooked area, else the hooked anchor, else nothing.
    ComPtr<IDispatch> GetLink();
    bool IsArea() const { return static_cast<bool>(m_linkHTML); }

    // Click handlers: False cancels the click's default action.
    bool m_link2HTML_onclick();
    bool m_linkHTML_onclick();

private:
    bool OnClick(bool area);
    ComPtr<IDispatch> m_linkHTML;   // AREA
    ComPtr<IDispatch> m_link2HTML;  // A
};

// The element's class name from its tag name: A and AREA name their link
// classes, anything else gives "".
std::string LinkTypeName(const std::string& tagName);

// What a link click reads of its element and does beside the panel; each is
// asked only when the step needs it.
class LinkClickSide {
public:
    virtual ~LinkClickSide() = default;
    virtual void SetContextElement() = 0;
    virtual std::string OuterHTML() = 0;
    virtual std::string Href() = 0;
    // The anchor's mimeType, or the area's pathname.
    virtual std::string TargetTest(bool area) = 0;
    // An IMG child, or a child whose mimeType names an image.
    virtual bool HasImageChild() = 0;
    // Marking mode: the image sink asks about the link's target; True when
    // it took the link (the click must not follow it).
    virtual bool ImageHyperLink(const std::string& href) = 0;
    // A new-window decision for this click came first and wrote the status
    // line: the link leaves it standing.
    virtual bool WindowDecided() { return false; }
};

// The click of a link of document webNum in `panel`, step by step; returns
// whether the click's default action goes ahead. Errors go to the caller.
bool LinkClick(bool area, std::int16_t webNum, cSinkArrayClass& panel, LinkClickSide& side);

}  // namespace tabrelle
