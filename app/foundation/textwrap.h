#pragma once
// Word wrapping for labels laid out by hand: the lines a text takes in a
// given width, measured by the caller's font.
#include <functional>
#include <string>
#include <vector>

namespace tabrelle {

// The width of a text on one line, in whatever unit the caller lays out in.
using TextWidth = std::function<double(const std::string&)>;

// The lines of text (UTF-8) in width: breaks at blanks, and the text's own
// line breaks stay. A word wider than width by itself is split after a path
// or name separator ("/", "\\", "-", "_", ".", ",", ";", ":", "?", "&", "=");
// only a piece still too wide is split between characters. Each line is
// then no wider than width, except a single character that is.
std::vector<std::string> WrapText(const std::string& text, double width, const TextWidth& measure);

// The widest word of text (blanks and line breaks separate words).
double WidestWord(const std::string& text, const TextWidth& measure);

// The widest of lines.
double WidestLine(const std::vector<std::string>& lines, const TextWidth& measure);

// The lines joined by "\n".
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace tabrelle
