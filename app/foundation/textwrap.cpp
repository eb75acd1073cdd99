/*
 * Breaks text into lines by greedy filling: a word joins the open line while the measured whole
 * still fits, else it starts the next one. WrapText cuts the text at its own line breaks and hands
 * each paragraph to WrapParagraph, which turns to SplitWord only for a word too wide for a line of
 * its own. Whole candidate strings are measured rather than widths added up, so kerning between
 * characters counts. No state is kept between calls.
 */
#include "app/foundation/textwrap.h"

#include <algorithm>

namespace tabrelle {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsSeparator(char c) {
    switch (c) {
    case '/': case '\\': case '-': case '_': case '.': case ',': case ';': case ':': case '?': case '&': case '=':
        return true;
    default:
        return false;
    }
}

// Length of the UTF-8 character that starts at s[i].
std::size_t CharLength(const std::string& s, std::size_t i) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so "ä" (C3 A4) gives 2. The result is at
    // least 1, which keeps the caller's loop moving even on malformed text.
    std::size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

// Splits one word too wide for width into pieces: after separators where a
// piece fits, else between characters. The last piece is returned open so
// that the next word may follow it on its line.
std::vector<std::string> SplitWord(const std::string& word, double width, const TextWidth& measure) {
    // Each segment keeps its separator at its end: "ab/cdefgh" becomes "ab/" and "cdefgh".
    std::vector<std::string> segments;
    std::string segment;
    for (std::size_t i = 0; i < word.size(); ++i) {
        segment += word[i];
        if (IsSeparator(word[i])) {
            segments.push_back(segment);
            segment.clear();
        }
    }
    if (!segment.empty()) segments.push_back(segment);

    // With one unit per character and width 4, "ab/" fits, "cdefgh" does not, and the pieces
    // become "ab/", "cdef" and "gh".
    std::vector<std::string> pieces;
    std::string piece;
    for (const std::string& seg : segments) {
        if (measure(piece + seg) <= width) {
            piece += seg;
            continue;
        }
        if (!piece.empty()) pieces.push_back(piece);
        piece.clear();
        if (measure(seg) <= width) {
            piece = seg;
            continue;
        }
        for (std::size_t i = 0; i < seg.size();) {
            const std::string ch = seg.substr(i, CharLength(seg, i));
            // The check for an empty piece lets a character wider than the width stand alone;
            // without it an empty line would come before it.
            if (!piece.empty() && measure(piece + ch) > width) {
                pieces.push_back(piece);
                piece.clear();
            }
            piece += ch;
            i += ch.size();
        }
    }
    // Never empty for a non-empty word. The caller relies on there being at least one piece when
    // it takes the last as its open line.
    pieces.push_back(piece);
    return pieces;
}

void WrapParagraph(const std::string& text, double width, const TextWidth& measure, std::vector<std::string>& lines) {
    std::string line;
    bool lineOpen = false;  // something is on the line (a word or leading blanks)
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t wordStart = i;
        while (wordStart < text.size() && IsBlank(text[wordStart])) ++wordStart;
        const std::string blanks = text.substr(i, wordStart - i);
        std::size_t wordEnd = wordStart;
        while (wordEnd < text.size() && !IsBlank(text[wordEnd])) ++wordEnd;
        const std::string word = text.substr(wordStart, wordEnd - wordStart);
        i = wordEnd;
        // An empty word means the text ended in blanks, since the scan stops only at a word or at
        // the end.
        if (word.empty()) {
            // Trailing blanks are dropped; a paragraph of blanks keeps them.
            if (!lineOpen) line = blanks;
            lineOpen = true;
            break;
        }
        const std::string candidate = line + blanks + word;
        if (measure(candidate) <= width) {
            line = candidate;
            lineOpen = true;
            continue;
        }
        // The blanks before the word are dropped at this break, so a continued line starts with
        // the word itself. Leading blanks that do not fit beside the first word go the same way,
        // without leaving an empty line.
        if (lineOpen && !line.empty()) lines.push_back(line);
        line.clear();
        if (measure(word) <= width) {
            line = word;
        } else {
            std::vector<std::string> pieces = SplitWord(word, width, measure);
            for (std::size_t p = 0; p + 1 < pieces.size(); ++p) lines.push_back(pieces[p]);
            line = pieces.back();
        }
        lineOpen = true;
    }
    // Runs for an empty paragraph too, so a blank line in the text stays a blank line in the
    // result.
    lines.push_back(line);
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, double width, const TextWidth& measure) {
    std::vector<std::string> lines;
    std::string paragraph;
    // The index runs one past the end so that the last paragraph is closed like the others: ""
    // gives one empty line, "a\n" gives "a" and "".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            WrapParagraph(paragraph, width, measure, lines);
            paragraph.clear();
            // A CR LF pair is one break; a lone CR or LF counts by itself.
            if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        paragraph += text[i];
    }
    return lines;
}

// Given this width or more and the same measure, WrapText has no need to split a word. Text
// without words gives 0.
double WidestWord(const std::string& text, const TextWidth& measure) {
    double widest = 0;
    std::string word;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsBlank(text[i]) || text[i] == '\n' || text[i] == '\r') {
            if (!word.empty()) widest = std::max(widest, measure(word));
            word.clear();
        } else {
            word += text[i];
        }
    }
    return widest;
}

double WidestLine(const std::vector<std::string>& lines, const TextWidth& measure) {
    double widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, measure(line));
    return widest;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes between lines only, so the result has no extra one at its end.
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace tabrelle
