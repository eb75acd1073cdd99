#pragma once
// The one web context of the process: our profile folders and extension.
#include <string>

#include "platform/com/hresult.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace webbrowser {

// Made on first use: profile under $XDG_DATA_HOME/tabrelle and
// $XDG_CACHE_HOME/tabrelle, our extension from the program folder
// ($TABRELLE_WEBEXT_DIR overrides).
WebKitWebContext* Context();

// The installed browser's version as the program reads it, written under
// the machine's Software\Microsoft\Internet Explorer\Version when the host
// control registers: "11.0.<engine major × 1000 + minor>.<engine micro>".
std::string InstalledVersionText();
// A page the user set in the browser settings (current user's
// Software\Microsoft\Internet Explorer\Main, e.g. "Start Page"), or
// "about:blank" when it is missing or empty.
std::string BrowserPage(const char* valueName);
HRESULT RegisterInstalledVersion();
HRESULT UnregisterInstalledVersion();

}  // namespace webbrowser
