#pragma once
// What an unload handler calls, and which page scripts hold it: the plain
// text work behind stripping a page's unload handler.
#include <string>

namespace tabrelle {

// The name of the function a wrapper handler calls: the text between the
// last line feed before the second "(" and that "(" (a handler's source is
// "function onunload(event) {" LF "name()" LF "}"). Text that does not have
// that shape comes back whole.
std::string ReduceHandlerText(const std::string& source);

// Whether a script's text holds what the handler calls, so that blanking
// it stops the window. A name matches only as a whole identifier (not
// inside a longer one), any case; a text that is not a name (the handler
// kept whole) matches as a part of the script; blank matches nothing.
bool ScriptHoldsHandlerCall(const std::string& scriptText, const std::string& reduced);

}  // namespace tabrelle
