#pragma once
// The help call the windows make: a command on "<folder>/Tabrelle.chm::/topic.htm>window".
// Only the display-a-topic command is known; the result is the viewer's
// window, or null when the book or topic is missing or the command unknown.
#include <cstdint>
#include <string>

class wxWindow;

namespace shell {

inline constexpr unsigned HH_DISPLAY_TOPIC = 0;

wxWindow* HtmlHelpA(wxWindow* owner, const std::string& file, unsigned command, std::uintptr_t data);

}  // namespace shell
