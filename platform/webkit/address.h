#pragma once
// What the user typed into an address box, made into an address the engine
// loads.
#include <string>

namespace webbrowser {

// A known scheme (http, https, file, about, data, javascript; any case)
// stays as typed; an absolute path becomes a file URL, percent-encoded;
// anything else is taken as a web address ("http://" in front). Blanks
// around the text are dropped; nothing typed stays empty.
std::string ResolveTypedAddress(const std::string& typed);

}  // namespace webbrowser
