// The hand-off of a start that has not loaded the toolkit: it links neither
// the toolkit nor the rest of the program, so a second start costs little
// more than finding the running instance.
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "app/foundation/singleinstance.h"

namespace tabrelle {
namespace {

// Whether the program would read its arguments as UTF-8: the toolkit
// decodes them by the user's character type (LC_ALL, LC_CTYPE, LANG).
// Asked without touching this process's own locale.
bool ArgumentsAreUtf8() {
    const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return false;
    const char* codeset = nl_langinfo_l(CODESET, user);
    const bool utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
    freelocale(user);
    return utf8;
}

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

void AppendUnit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

}  // namespace

bool StrictUtf8ToUtf16Le(const std::string& text, std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(text.size() * 2);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        std::uint32_t cp = 0;
        int more = 0;
        std::uint32_t least = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            cp = lead & 0x1F, more = 1, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            cp = lead & 0x0F, more = 2, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            cp = lead & 0x07, more = 3, least = 0x10000;
        } else {
            return false;
        }
        if (end - p - 1 < more) return false;
        ++p;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            AppendUnit(out, 0xD800 | (cp >> 10));
            AppendUnit(out, 0xDC00 | (cp & 0x3FF));
        } else {
            AppendUnit(out, cp);
        }
    }
    return true;
}

bool HandOffBeforeToolkit(int argc, const char* const* argv) {
    try {
        // Joined as the program joins what the toolkit leaves of argv.
        std::string commandLine;
        for (int i = 1; i < argc; ++i) {
            const char* a = argv[i] ? argv[i] : "";
            if (a[0] == '-') return false;
            if (i > 1) commandLine += ' ';
            commandLine += a;
        }
        std::vector<std::uint8_t> bytes;
        std::uint32_t dwData = kHandOffNothing;
        if (!commandLine.empty()) {
            if (!IsAscii(commandLine) && !ArgumentsAreUtf8()) return false;
            if (!StrictUtf8ToUtf16Le(commandLine, bytes)) return false;
            dwData = kHandOffURL;
        }
        for (const auto& peer : winui::FindWindowWithProp(kInstanceMarker, 1)) {
            long answer = 0;
            if (winui::SendCopyData(peer, dwData, bytes, &answer) && answer == kHandOffTaken) return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace tabrelle
