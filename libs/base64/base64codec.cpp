#include "libs/base64/base64codec.h"

#include <array>

namespace base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Alphabet value of each byte, or -1 for a byte outside it.
constexpr std::array<std::int8_t, 256> MakeValues() {
    std::array<std::int8_t, 256> v{};
    v.fill(-1);
    for (int i = 0; i < 64; ++i) v[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return v;
}
constexpr auto kValues = MakeValues();

}  // namespace

std::string Encode(std::span<const std::uint8_t> in) {
    const std::size_t n = in.size();
    if (n == 0) return {};
    const std::size_t chars = 4 * ((n + 2) / 3);
    const std::size_t lines = (chars + kLineLength - 1) / kLineLength;
    std::string out(chars + 2 * (lines - 1), '\0');
    char* o = out.data();
    std::size_t column = 0;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        o[0] = kAlphabet[(v >> 18) & 63];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
        o += 4;
        column += 4;
        if (column == kLineLength && i + 3 < n) {
            *o++ = '\r';
            *o++ = '\n';
            column = 0;
        }
    }
    if (const std::size_t rest = n - i; rest > 0) {
        std::uint32_t v = std::uint32_t{in[i]} << 16;
        if (rest == 2) v |= std::uint32_t{in[i + 1]} << 8;
        o[0] = kAlphabet[(v >> 18) & 63];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
    return out;
}

std::vector<std::uint8_t> Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t v = 0;
    int have = 0;
    for (const char ch : text) {
        const int value = kValues[static_cast<std::uint8_t>(ch)];
        if (value < 0) continue;
        v = (v << 6) | static_cast<std::uint32_t>(value);
        if (++have == 4) {
            out.push_back(static_cast<std::uint8_t>(v >> 16));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
            v = 0;
            have = 0;
        }
    }
    if (have == 2) {
        out.push_back(static_cast<std::uint8_t>(v >> 4));
    } else if (have == 3) {
        out.push_back(static_cast<std::uint8_t>(v >> 10));
        out.push_back(static_cast<std::uint8_t>(v >> 2));
    }
    return out;
}

}  // namespace base64
