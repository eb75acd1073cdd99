#pragma once
// How the raw source bytes of a document become the viewer's text (UTF-8).
#include <cstdint>
#include <string>
#include <vector>

namespace tabrelle::sourceview {

// UTF-16LE when the first character is a plain ASCII character followed by a
// zero byte (never for fewer than two bytes; an odd last byte is dropped);
// otherwise 8-bit text in charset (the document's character set, else the
// response's), Windows-1252 when none is given or it is unknown.
std::string DecodeRawSource(const std::vector<std::uint8_t>& bytes, const std::string& charset);

}  // namespace tabrelle::sourceview
