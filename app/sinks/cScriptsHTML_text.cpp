/*
 * Searches text without regard to case, comparing byte by byte; an empty search text is found even
 * in an empty text.
 */
#include <algorithm>
#include <cctype>

#include "app/sinks/cScriptsHTML.h"

namespace tabrelle {

bool ContainsNoCase(const std::string& text, const std::string& what) {
    auto it = std::search(text.begin(), text.end(), what.begin(), what.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end() || what.empty();
}

}  // namespace tabrelle
