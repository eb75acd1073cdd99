#pragma once
// Extra request headers as a caller passes them: "Name: value" lines
// separated by CR LF.
#include <string>
#include <utility>
#include <vector>

namespace webbrowser {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Parses the block strictly: every line must be "name: value" with a token
// name; a bare CR or LF inside a name or value, or a line without a colon,
// makes the whole block invalid (false), so nothing can be smuggled into the
// request. Empty lines (the usual trailing CR LF) are skipped.
bool ParseExtraHeaders(const std::string& block, HeaderList* out);

}  // namespace webbrowser
