#pragma once
// The one web context of the process: our profile folders and extension.
#include <string>

#include "platform/com/hresult.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GtkPageSetup GtkPageSetup;
typedef struct _GtkPrintSettings GtkPrintSettings;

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

// What every print of the run starts from: the page setup the user chose last
// (paper, orientation, margins) and the printer and settings of the last print.
// Owned by the engine layer; made on first use.
GtkPageSetup* KeptPageSetup();
GtkPrintSettings* KeptPrintSettings();
// The page setup as the current user's "Software\Microsoft\Internet Explorer\PageSetup"
// keeps it between runs: margin_top/bottom/left/right in inches, paper_size
// (the toolkit's paper name) and orientation ("portrait" or "landscape").
// Reading leaves what is missing or unreadable as it was.
void StorePageSetup(GtkPageSetup* setup);
void LoadPageSetup(GtkPageSetup* setup);

// A page title made into a file name: no path separators or characters a
// file system refuses, one line, at most 100 characters; "Untitled" when
// nothing is left.
std::string SafeFileName(const std::string& title);
HRESULT UnregisterInstalledVersion();

}  // namespace webbrowser
