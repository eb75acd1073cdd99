#include "libs/base64/base64codec.h"

#include <array>
#include <bit>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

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

// The two characters of every 12-bit group, first character in the low
// byte: half the look-ups of one per 6 bits.
constexpr std::array<std::uint16_t, 4096> MakePairs() {
    std::array<std::uint16_t, 4096> p{};
    for (int i = 0; i < 4096; ++i)
        p[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(kAlphabet[i >> 6]) |
                                          static_cast<std::uint8_t>(kAlphabet[i & 63]) << 8);
    return p;
}
constexpr auto kPairs = MakePairs();

// Output is made in a small buffer and appended to reserved storage, so no
// pass zero-fills memory that is written straight after.
constexpr std::size_t kChunk = 16384;

// A large result would spend more time in page faults than in coding:
// its storage asks for huge pages before it is first written.
void AdviseHugePages(const void* data, std::size_t size) {
    constexpr std::size_t kWorthIt = std::size_t{8} << 20;
    if (size < kWorthIt) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

inline void Put16(char* o, std::uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(o, &v, 2);
    } else {
        o[0] = static_cast<char>(v & 0xFF);
        o[1] = static_cast<char>(v >> 8);
    }
}

// Three bytes to four characters.
inline void Quad(const std::uint8_t* in, char* o) {
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    Put16(o, kPairs[v >> 12]);
    Put16(o + 2, kPairs[v & 0xFFF]);
}

// Six bytes to eight characters; reads eight bytes, so two more must exist.
inline void Six(const std::uint8_t* in, char* o) {
    std::uint64_t v;
    std::memcpy(&v, in, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    Put16(o, kPairs[(v >> 52) & 0xFFF]);
    Put16(o + 2, kPairs[(v >> 40) & 0xFFF]);
    Put16(o + 4, kPairs[(v >> 28) & 0xFFF]);
    Put16(o + 6, kPairs[(v >> 16) & 0xFFF]);
}

}  // namespace

std::string Encode(std::span<const std::uint8_t> in) {
    const std::size_t n = in.size();
    if (n == 0) return {};
    const std::size_t chars = 4 * ((n + 2) / 3);
    const std::size_t lines = (chars + kLineLength - 1) / kLineLength;
    std::string out;
    out.reserve(chars + 2 * (lines - 1));
    AdviseHugePages(out.data(), out.capacity());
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
        // 57 = 9 × 6 + 3; the last read of Six ends at byte 56, inside the line.
        for (std::size_t j = 0; j < 54; j += 6, k += 8) Six(p + j, buf + k);
        Quad(p + 54, buf + k);
        k += 4;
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
    AdviseHugePages(out.data(), out.capacity());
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
