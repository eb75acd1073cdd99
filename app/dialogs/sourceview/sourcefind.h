#pragma once
// The source viewer's find, without a window: a search in the shown text
// by characters, and the step that follows each search.
#include <cstdint>
#include <string>

namespace tabrelle::sourceview {

// Option bits of a search.
inline constexpr int kFindWholeWord = 2, kFindMatchCase = 4, kFindNoHighlight = 8;

// Index (in characters, from 0) of the first match of needle in text at or
// after start (negative: from the beginning); -1 when none. Searches to the
// end and does not wrap. UTF-8 in, characters counted.
std::int32_t FindInText(const std::string& text, const std::string& needle, std::int32_t start, int options);

// Character index <-> byte offset of UTF-8 text (the text control counts bytes).
std::size_t CharsToBytes(const std::string& utf8, std::int32_t chars);
std::int32_t BytesToChars(const std::string& utf8, std::size_t bytes);

// The find values the viewer keeps, and what one search leaves.
struct FindValues {
    std::string findString;
    std::int32_t findStart = -99;
    bool wholeWord = false, matchCase = false, noHighlight = false;
};
struct FindOutcome {
    std::int32_t position = 0;     // match, or -1
    bool findAgainEnabled = false;
    std::string buttonCaption;     // "Find Next" or "Find"
    bool beep = false;             // 1000 Hz for 50 ms on a miss
    bool select = false;           // the match becomes the selection
};
// One search with the current values; updates findStart as the viewer does.
FindOutcome RunFind(FindValues& v, const std::string& text);

}  // namespace tabrelle::sourceview
