#pragma once
// Base64 text with the alphabet and padding of RFC 2045 and lines of 76
// characters joined by CR LF.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base64 {

constexpr std::size_t kLineLength = 76;

// The encoded text; a line break only where more text follows.
std::string Encode(std::span<const std::uint8_t> bytes);
inline std::string Encode(std::string_view text) {
    return Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Decodes the characters of the alphabet in order. Anything else (line
// breaks, blanks, padding) is skipped rather than decoded as garbage; a
// lone last character carries no whole byte and is dropped.
std::vector<std::uint8_t> Decode(std::string_view text);

}  // namespace base64
