/*
 * Defines the 16-byte identity by which classes and interfaces are told apart, with its
 * comparison, hash and parser. The parser is constexpr so that one routine serves both the
 * literals below, checked while compiling, and strings met at run time through CLSIDFromString.
 */
#pragma once
// Class and interface identities, parsed from and written in the braced form.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "platform/com/hresult.h"

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
    friend constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

namespace com::detail {
// Gives -1 for anything that is not a hex digit, which ParseGuid takes as malformed.
constexpr int HexVal(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
// Parses "{8-4-4-4-12}"; false on any other shape.
constexpr bool ParseGuid(const char* s, std::size_t n, GUID& g) {
    // The length is checked first because everything after it reads fixed positions up to 37.
    if (n != 38 || s[0] != '{' || s[37] != '}') return false;
    constexpr int dashes[] = {9, 14, 19, 24};
    for (int d : dashes)
        if (s[d] != '-') return false;
    std::uint64_t parts[5] = {};
    constexpr int starts[] = {1, 10, 15, 20, 25};
    constexpr int lens[] = {8, 4, 4, 4, 12};
    for (int p = 0; p < 5; ++p) {
        for (int i = 0; i < lens[p]; ++i) {
            int v = HexVal(s[starts[p] + i]);
            if (v < 0) return false;
            // Each digit shifts the earlier ones up by four bits: "46" gives 4, then 4 * 16 + 6 =
            // 70. The longest group has 12 digits, 48 bits, so nothing overflows.
            parts[p] = parts[p] * 16 + static_cast<std::uint64_t>(v);
        }
    }
    // The result is written only from here on, after all groups have parsed, so a failed parse
    // leaves g as it was.
    g.Data1 = static_cast<std::uint32_t>(parts[0]);
    g.Data2 = static_cast<std::uint16_t>(parts[1]);
    g.Data3 = static_cast<std::uint16_t>(parts[2]);
    // The last two groups fill Data4 byte by byte, highest first, whatever the machine's byte
    // order: group C000 gives C0 and 00.
    g.Data4[0] = static_cast<std::uint8_t>(parts[3] >> 8);
    g.Data4[1] = static_cast<std::uint8_t>(parts[3]);
    // The shift runs from 40 down to 0, so a last group of 000000000046 puts 46 in Data4[7].
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(parts[4] >> (8 * (5 - i)));
    return true;
}
}  // namespace com::detail

// A GUID from a braced literal at compile time: GuidLiteral("{...}").
consteval GUID GuidLiteral(const char (&s)[39]) {
    GUID g;
    // Reaching a throw during constant evaluation is a compile error, so a mistyped literal stops
    // the build. Text of another length already fails to match the array of 39, which counts the
    // terminator.
    if (!com::detail::ParseGuid(s, 38, g)) throw "malformed GUID literal";
    return g;
}

// Parses the braced form; CO_E_CLASSSTRING when malformed.
HRESULT CLSIDFromString(const std::string& text, CLSID* out);
HRESULT IIDFromString(const std::string& text, IID* out);
// Writes the braced form in upper case, with its terminator; returns the
// characters written including it, or 0 when the buffer is too small.
int StringFromGUID2(const GUID& g, char* buffer, int cchMax);
std::string GuidToString(const GUID& g);

template <>
struct std::hash<GUID> {
    // The fields add up to 4 + 2 + 2 + 8 = 16 bytes without padding, so the two 8-byte copies
    // cover the whole value and equal GUIDs hash alike. A field added to GUID would have to be
    // mixed in here and compared in operator==.
    std::size_t operator()(const GUID& g) const noexcept {
        std::uint64_t a, b;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        return std::hash<std::uint64_t>()(a * 1000003u ^ b);
    }
};

inline constexpr IID IID_NULL{};
inline constexpr IID IID_IUnknown = GuidLiteral("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = GuidLiteral("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = GuidLiteral("{00020400-0000-0000-C000-000000000046}");
inline constexpr IID IID_IConnectionPointContainer = GuidLiteral("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IConnectionPoint = GuidLiteral("{B196B286-BAB4-101A-B69C-00AA00341D07}");
