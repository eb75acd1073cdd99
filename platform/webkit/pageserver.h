#pragma once
// The tests' page server, and the user's browser pages the engine's Home
// and Search go to.
#include <string>

#include "platform/testsupport/pageserver.h"

namespace webbrowser {

using PageServer = testsupport::PageServer;

// Sets the user's "Start Page" or "Search Page" for the engine's Home and
// Search; false when the registry refused it.
bool SetBrowserPage(const char* valueName, const std::string& url);

}  // namespace webbrowser

// The name callers used before; goes once they use the one above.
namespace webkit = webbrowser;
