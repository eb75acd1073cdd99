#pragma once
// Case folding of ASCII letters only, so names compare the same whatever
// locale the toolkit has set; other bytes stay as they are.
#include <string>

namespace platform {

inline std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace platform
