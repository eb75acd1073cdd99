/*
 * Searches UTF-8 text by character rather than by byte and keeps the place where the next search
 * begins. RunFind turns the stored values into option bits and calls FindInText, which decodes
 * both strings to code points and compares them index by index. A match then moves findStart past
 * itself, and a miss sets it back to 0. CharsToBytes and BytesToChars translate between such
 * indexes and byte offsets.
 */
#include "app/dialogs/sourceview/sourcefind.h"


namespace tabrelle::sourceview {
namespace {

std::u32string Decode(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte counts as one character, and so does the lead byte of a sequence cut
        // off by the end, so the loop keeps advancing.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        if (i + static_cast<std::size_t>(n) > s.size()) n = 1, cp = c;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// Case folding of ASCII and Latin-1 letters, whatever the locale.
char32_t Fold(char32_t c) {
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    return c;
}
bool WordChar(char32_t c) {
    return c == U'_' || (c >= U'0' && c <= U'9') || Fold(c) != c || (c >= U'a' && c <= U'z') ||
           (c >= 0xDF && c <= 0xFF && c != 0xF7) || c > 0xFF;
}

}  // namespace

std::int32_t FindInText(const std::string& text, const std::string& needle, std::int32_t start, int options) {
    const std::u32string t = Decode(text), n = Decode(needle);
    if (n.empty()) return -1;
    const bool matchCase = (options & kFindMatchCase) != 0, whole = (options & kFindWholeWord) != 0;
    std::size_t from = start < 0 ? 0 : static_cast<std::size_t>(start);
    // A start beyond the end fails this test at once and gives -1.
    for (std::size_t i = from; i + n.size() <= t.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < n.size() && same; ++k)
            same = matchCase ? t[i + k] == n[k] : Fold(t[i + k]) == Fold(n[k]);
        if (!same) continue;
        if (whole && ((i > 0 && WordChar(t[i - 1])) || (i + n.size() < t.size() && WordChar(t[i + n.size()]))))
            continue;
        return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::size_t CharsToBytes(const std::string& utf8, std::int32_t chars) {
    std::size_t i = 0;
    for (std::int32_t c = 0; c < chars && i < utf8.size(); ++c) {
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

std::int32_t BytesToChars(const std::string& utf8, std::size_t bytes) {
    std::int32_t n = 0;
    for (std::size_t i = 0; i < bytes && i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++n;
    return n;
}

FindOutcome RunFind(FindValues& v, const std::string& text) {
    FindOutcome o;
    // An empty search string leaves position at its default 0, which takes the found branch below
    // without a search.
    if (!v.findString.empty()) {
        int options = (v.matchCase ? kFindMatchCase : 0) | (v.noHighlight ? kFindNoHighlight : 0) |
                      (v.wholeWord ? kFindWholeWord : 0);
        o.position = FindInText(text, v.findString, v.findStart < 0 ? -1 : v.findStart, options);
        o.select = o.position >= 0 && !v.noHighlight;
    }
    if (o.position >= 0) {
        o.findAgainEnabled = true;
        o.buttonCaption = "Find Next";
        // "ab" found at 0 leaves 2, so the next match can't overlap this one.
        v.findStart = o.position + static_cast<std::int32_t>(Decode(v.findString).size());
    } else {
        o.buttonCaption = "Find";
        o.beep = true;
        v.findStart = 0;
    }
    return o;
}

}  // namespace tabrelle::sourceview
