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

// A temporary name beside a file being saved, made from its plain name and
// a random tag: hidden, and never the name itself.
std::string TemporarySaveName(const std::string& plainName, const std::string& tag);

}  // namespace webbrowser
