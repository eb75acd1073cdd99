#pragma once
// A loaded document turned back into the text of the bytes it was received
// as: the source viewer's "Raw HTML", the e-mail-page command and the
// document sink's raw-HTML member use it.
#include <string>

#include "platform/com/com.h"

namespace tabrelle {

// The document's raw source as UTF-8 text, or the failure text
// ("Error in GetRawHTMLFromDoc Module:" ...) in its place. Never raises.
std::string GetRawHTMLFromDoc(IDispatch* document);

}  // namespace tabrelle
