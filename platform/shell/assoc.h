#pragma once
// The desktop's default web browser, through GIO: our desktop entry in the
// user's applications folder, and whether it is the default handler of web
// addresses (http, https) and HTML files.
#include <string>
#include <vector>

namespace shell {

// The desktop entry's id ("tabrelle.desktop").
const char* BrowserDesktopId();
// What a default browser handles: the two URL schemes and HTML files.
const std::vector<std::string>& BrowserContentTypes();

// The user's applications folder ($XDG_DATA_HOME/applications).
std::string UserApplicationsFolder();
// Writes the desktop entry that starts `program` with a URL, when it is
// missing or names another program. False, with the reason, on failure.
bool EnsureBrowserDesktopEntry(const std::string& program, std::string* error = nullptr);
// True when our entry is the default for every content type above.
bool IsDefaultBrowser();
// Makes our entry the default for each of them; false, with the reason,
// when the entry cannot be found or a default cannot be set.
bool SetDefaultBrowser(std::string* error = nullptr);

}  // namespace shell
