#include "libs/base64/base64codec.h"

#include <array>
#include <cstring>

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

// The two characters of every 12-bit group: half the look-ups of one per 6 bits.
constexpr std::array<char, 8192> MakePairs() {
    std::array<char, 8192> p{};
    for (int i = 0; i < 4096; ++i) {
        p[2 * i] = kAlphabet[i >> 6];
        p[2 * i + 1] = kAlphabet[i & 63];
    }
    return p;
}
constexpr auto kPairs = MakePairs();

// Output is made in a small buffer and appended to reserved storage, so no
// pass zero-fills memory that is written straight after.
constexpr std::size_t kChunk = 16384;

inline void Quad(const std::uint8_t* in, char* o) {
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(o, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(o + 2, &kPairs[2 * (v & 0xFFF)], 2);
}

}  // namespace

std::string Encode(std::span<const std::uint8_t> in) {
    const std::size_t n = in.size();
    if (n == 0) return {};
    const std::size_t chars = 4 * ((n + 2) / 3);
    const std::size_t lines = (chars + kLineLength - 1) / kLineLength;
    std::string out;
    out.reserve(chars + 2 * (lines - 1));
    constexpr std::size_t kLineBytes = kLineLength / 4 * 3;  // 57 bytes make a full line
    char buf[kChunk];
    std::size_t k = 0;
    const std::uint8_t* p = in.data();
    std::size_t left = n;
    while (left > kLineBytes) {  // a full line with more text after it
        if (k + kLineLength + 2 > kChunk) {
            out.append(buf, k);
            k = 0;
        }
        for (std::size_t j = 0; j < kLineBytes; j += 3, k += 4) Quad(p + j, buf + k);
        buf[k++] = '\r';
        buf[k++] = '\n';
        p += kLineBytes;
        left -= kLineBytes;
    }
    if (k + kLineLength > kChunk) {
        out.append(buf, k);
        k = 0;
    }
    for (; left >= 3; p += 3, left -= 3, k += 4) Quad(p, buf + k);
    if (left > 0) {
        std::uint32_t v = std::uint32_t{p[0]} << 16;
        if (left == 2) v |= std::uint32_t{p[1]} << 8;
        buf[k++] = kAlphabet[(v >> 18) & 63];
        buf[k++] = kAlphabet[(v >> 12) & 63];
        buf[k++] = left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        buf[k++] = '=';
    }
    out.append(buf, k);
    return out;
}

std::vector<std::uint8_t> Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::uint8_t buf[kChunk];
    std::size_t k = 0;
    std::uint32_t v = 0;
    int have = 0;
    std::size_t i = 0;
    while (i < n) {
        if (k + 3 > kChunk) {
            out.insert(out.end(), buf, buf + k);
            k = 0;
        }
        // Four characters of the alphabet in a row: one group at once.
        if (have == 0 && i + 4 <= n) {
            const int a = kValues[p[i]], b = kValues[p[i + 1]], c = kValues[p[i + 2]], d = kValues[p[i + 3]];
            if ((a | b | c | d) >= 0) {
                const std::uint32_t g = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                                        (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
                buf[k] = static_cast<std::uint8_t>(g >> 16);
                buf[k + 1] = static_cast<std::uint8_t>(g >> 8);
                buf[k + 2] = static_cast<std::uint8_t>(g);
                k += 3;
                i += 4;
                continue;
            }
        }
        // Otherwise one character at a time, skipping what is not in the alphabet.
        const int value = kValues[p[i++]];
        if (value < 0) continue;
        v = (v << 6) | static_cast<std::uint32_t>(value);
        if (++have == 4) {
            buf[k] = static_cast<std::uint8_t>(v >> 16);
            buf[k + 1] = static_cast<std::uint8_t>(v >> 8);
            buf[k + 2] = static_cast<std::uint8_t>(v);
            k += 3;
            v = 0;
            have = 0;
        }
    }
    if (k + 2 > kChunk) {
        out.insert(out.end(), buf, buf + k);
        k = 0;
    }
    if (have == 2) {
        buf[k++] = static_cast<std::uint8_t>(v >> 4);
    } else if (have == 3) {
        buf[k++] = static_cast<std::uint8_t>(v >> 10);
        buf[k++] = static_cast<std::uint8_t>(v >> 2);
    }
    out.insert(out.end(), buf, buf + k);
    return out;
}

}  // namespace base64
