#pragma once
// The clipboard road of the support information: tests put a writer of
// their own in place (one that fails, or records).
#include <functional>
#include <string>

namespace tabrelle::helpmenu {

// Empties the clipboard and puts the text on it as plain text; false when
// the clipboard could not be opened.
bool PutTextOnClipboard(const std::string& text);
// nullptr restores the system clipboard.
void SetClipboardWriterForTests(std::function<bool(const std::string&)> writer);

inline constexpr const char* kClipboardBusy =
    "The clipboard could not be opened, so the version and error information was not copied. Close the program "
    "that holds the clipboard and try again.";

}  // namespace tabrelle::helpmenu
