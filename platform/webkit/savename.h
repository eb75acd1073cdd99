#pragma once
// The file name proposed for something saved from a page: plain code, no
// engine.
#include <string>

namespace webbrowser {

// The name a server or an address proposes, made a plain file name: only
// what follows its last "/" or "\", control characters and characters file
// systems refuse taken out, no leading dots, no surrounding blanks or dots,
// at most 120 bytes (whole UTF-8 characters). When nothing is left, the last
// path segment of url (percent escapes decoded) reduced the same way; then
// "download".
std::string PlainSaveName(const std::string& proposed, const std::string& url);

// The Referer a save sends for target from the page it is linked from: the
// page's address without its fragment; none for a page that is not on the
// web, and none from an https page to a target that is not https.
std::string SaveReferer(const std::string& page, const std::string& target);

// A temporary name beside a file being saved, made from its plain name and
// a random tag: hidden, and never the name itself.
std::string TemporarySaveName(const std::string& plainName, const std::string& tag);

}  // namespace webbrowser
