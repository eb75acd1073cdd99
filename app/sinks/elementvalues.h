#pragma once
// What the hyperlink and control property sheets show of a page element:
// each value read by name as text, empty when the element lacks it.
#include <array>
#include <cstdint>
#include <string>

#include "platform/com/com.h"

namespace tabrelle {

struct ElementSheet {
    std::string title;
    std::array<std::string, 10> captions, values;
};

// One attribute as text; empty when missing or unreadable.
std::string ElementText(IDispatch* element, const char* name);
// Name, else nameProp, else nodeName ("AREA; Coordinates = ..." for an area).
std::string ElementName(IDispatch* element);
// protocolLong, else protocol.
std::string ElementProtocol(IDispatch* element);
// The class name of the element object ("HTMLAnchorElement").
std::string ElementKind(IDispatch* element);

ElementSheet HyperLinkSheet(IDispatch* element);
// A page's own sheet: what the document and its reply tell of the page.
struct PageFacts {
    std::string title, protocol, type, address;
    std::int64_t bytes = -1;  // -1 unknown
    // The reply's Date and Last-Modified as file times (100 ns since 1601);
    // 0 when the reply had none.
    std::uint64_t created = 0, modified = 0;
};
// What is not known shows empty, as a missing value of the other sheets.
ElementSheet PageSheet(const PageFacts& page);
// A file time as a local date; "" for 0.
std::string FileTimeText(std::uint64_t fileTime);
ElementSheet ControlSheet(IDispatch* element);

}  // namespace tabrelle
