/*
 * Turns proposed names and addresses into plain file names, and works out a save's referer and
 * temporary name. PlainSaveName puts the proposal through Reduced; when nothing is left, it takes
 * the address's last segment through Unescaped and then Reduced. It is string work with no state
 * kept between calls.
 */
#include "platform/webkit/savename.h"

#include <cctype>
#include <cstring>

namespace webbrowser {
namespace {

constexpr std::size_t kMaxNameBytes = 120;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescaped(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A % not followed by two hex digits is kept as it stands: "100%" stays "100%".
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string Reduced(const std::string& name) {
    // Only the last part of a path counts, whichever separator it uses.
    const std::size_t sep = name.find_last_of("/\\");
    const std::string last = sep == std::string::npos ? name : name.substr(sep + 1);
    std::string out;
    for (char c : last) {
        const auto u = static_cast<unsigned char>(c);
        // The control test comes first and takes NUL out, which strchr would otherwise match as
        // its list's terminator.
        if (u < 0x20 || u == 0x7F || std::strchr(":*?\"<>|", c)) continue;
        out += c;
    }
    const std::size_t b = out.find_first_not_of(" ."), e = out.find_last_not_of(" .");
    out = b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
    if (out.size() > kMaxNameBytes) {
        // Steps back while the first byte cut off is a UTF-8 continuation byte: with "a" and 100
        // two-byte characters, byte 120 is one, so 119 bytes stay.
        std::size_t n = kMaxNameBytes;
        while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
        out.resize(n);
        // The cut can leave a new blank or dot at the end.
        const std::size_t end = out.find_last_not_of(" .");
        out.resize(end == std::string::npos ? 0 : end + 1);
    }
    return out;
}

}  // namespace

std::string PlainSaveName(const std::string& proposed, const std::string& url) {
    std::string name = Reduced(proposed);
    if (!name.empty()) return name;
    // The address's last path segment: no query, no fragment.
    std::string path = url;
    if (const std::size_t q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
    if (const std::size_t scheme = path.find("://"); scheme != std::string::npos) {
        // The search starts behind "://", so an address with only a host gives an empty path and
        // the host never becomes the name.
        const std::size_t slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    // Escapes are decoded before the reduction, so an escaped separator
    // cannot bring a path back.
    const std::size_t slash = path.find_last_of('/');
    name = Reduced(Unescaped(slash == std::string::npos ? path : path.substr(slash + 1)));
    return name.empty() ? "download" : name;
}

std::string SaveReferer(const std::string& page, const std::string& target) {
    // prefix must be lower case, since only s is folded.
    auto starts = [](const std::string& s, const char* prefix) {
        const std::size_t n = std::strlen(prefix);
        if (s.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
        return true;
    };
    const bool pageSecure = starts(page, "https://");
    if (!pageSecure && !starts(page, "http://")) return "";
    if (pageSecure && !starts(target, "https://")) return "";
    // Without a '#', find gives npos and substr keeps the whole address.
    return page.substr(0, page.find('#'));
}

std::string TemporarySaveName(const std::string& plainName, const std::string& tag) {
    return "." + plainName + "." + tag + ".part";
}

}  // namespace webbrowser
