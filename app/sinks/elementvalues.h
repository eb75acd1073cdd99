#pragma once
// What the hyperlink and control property sheets show of a page element:
// each value read by name as text, empty when the element lacks it.
#include <array>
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
ElementSheet ControlSheet(IDispatch* element);

}  // namespace tabrelle
