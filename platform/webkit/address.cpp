#include "platform/webkit/address.h"

#include <cctype>

namespace webbrowser {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The scheme in front of the first colon, lower case; "" when the text
// does not start with one ("localhost:8080" does, "127.0.0.1:80" not).
std::string SchemeOf(const std::string& s) {
    std::size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0]))) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

// A path's bytes as a file URL: unreserved characters and the path's own
// separators stay, every other byte is %XX.
std::string FileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (char ch : path) {
        auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~' || c == '!' || c == '$' ||
            c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' ||
            c == '=' || c == ':' || c == '@') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string ResolveTypedAddress(const std::string& typed) {
    std::size_t b = 0, e = typed.size();
    while (b < e && Blank(typed[b])) ++b;
    while (e > b && Blank(typed[e - 1])) --e;
    std::string s = typed.substr(b, e - b);
    if (s.empty()) return s;
    std::string scheme = SchemeOf(s);
    if (scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about" || scheme == "data" ||
        scheme == "javascript")
        return s;
    if (s[0] == '/') return FileUrl(s);
    return "http://" + s;
}

}  // namespace webbrowser
