/*
 * Turns the raw bytes of a history index into hosts with their visited URLs, and formats a visit
 * time for display. ParseHistoryIndex settles the version field first, then goes from mark to
 * mark: a bounds-checked reader supplies the offsets, the URL text is validated and split to find
 * its host, and title and time go through their own decoders. Reads of record fields past the end
 * give zero, so a truncated file still parses. A version that is not a number raises an error,
 * while a visit time that cannot be converted is only counted in the result.
 */
#include "app/features/history/history_index.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_map>

#include "app/foundation/CWinInet_URL.h"
#include "app/foundation/conversions.h"
#include "shared/modRegFunctions.h"
#include "platform/utf8.h"

namespace tabrelle {
namespace {

constexpr std::uint8_t kRecordMark[4] = {'U', 'R', 'L', ' '};
constexpr std::size_t kVersionOffset = 23;
// Comparing doubles for equality works here because the field is parsed to the nearest double, so
// both "5.2" and "5.20" equal this literal.
constexpr double kIndexVersion = 5.2;
constexpr std::int32_t kErrorInvalidParameter = 87;
// The date range of years 100 to 9999.
constexpr double kFirstDate = -657434.0;
// Exclusive: day 2958465 is 12/31/9999, and a time on that day is still below this limit.
constexpr double kLastDate = 2958466.0;

// Little-endian fields; bytes beyond the end of the file read as zero.
class Bytes {
public:
    // Only borrows the buffer, which must outlive this object.
    Bytes(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    std::uint8_t At(std::size_t i) const { return i < n_ ? d_[i] : 0; }
    std::uint32_t U16(std::size_t i) const { return At(i) | (std::uint32_t{At(i + 1)} << 8); }
    std::uint64_t U64(std::size_t i) const {
        std::uint64_t v = 0;
        for (int k = 7; k >= 0; --k) v = (v << 8) | At(i + static_cast<std::size_t>(k));
        return v;
    }
    std::size_t Size() const { return n_; }
    const std::uint8_t* Data() const { return d_; }

private:
    const std::uint8_t* d_;
    std::size_t n_;
};

using platform::AppendUtf8;

// Text in the system code page (UTF-8); a byte that does not belong to a
// well-formed sequence becomes U+FFFD, so the lists always get valid text.
std::string CodePageText(const std::uint8_t* p, std::size_t n) {
    std::string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A length of zero marks a byte that cannot start a sequence. The minimum rejects overlong
        // forms: C0 AF decodes to 0x2F, below 0x80.
        std::size_t len = 0;
        std::uint32_t cp = 0, min = 0;
        if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1F, min = 0x80;
        else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0F, min = 0x800;
        else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07, min = 0x10000;
        bool ok = len && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        // Only one byte is given up, so the bytes after it are tried afresh: E2 82 41 gives two
        // U+FFFD and then "A".
        if (!ok) {
            AppendUtf8(out, 0xFFFD);
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p + i), len);
        i += len;
    }
    return out;
}

std::string Utf16Text(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::size_t FindMark(const Bytes& b, std::size_t from) {
    // Keeps the length below from wrapping round and leaves the data pointer untouched for an
    // empty file.
    if (from >= b.Size()) return std::string::npos;
    const void* hit = memmem(b.Data() + from, b.Size() - from, kRecordMark, 4);
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b.Data()) : std::string::npos;
}

}  // namespace

double Win32ToVbTime(std::uint64_t fileTime) {
    if (fileTime > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        RaiseAPIError(kErrorInvalidParameter);
    const std::int64_t utc = static_cast<std::int64_t>(fileTime);
    // Whole seconds are enough here, since they only serve to look up the zone offset; the
    // fraction stays in utc.
    const std::time_t seconds = static_cast<std::time_t>(utc / 10000000 - 11644473600LL);
    std::tm tm{};
    if (!localtime_r(&seconds, &tm)) RaiseAPIError(kErrorInvalidParameter);
    // The zone's offset at that instant, summer time included.
    std::int64_t local = 0;
    // A time near the top of the signed range can pass it once an offset east of UTC is added.
    if (__builtin_add_overflow(utc, static_cast<std::int64_t>(tm.tm_gmtoff) * 10000000, &local))
        RaiseError(kErrOverflow);
    // Ticks become milliseconds, then days; 109205 days lie between 1601-01-01 and 30 December
    // 1899.
    const double date = static_cast<double>(local) / 10000.0 / 86400000.0 - 109205.0;
    if (!(date >= kFirstDate && date < kLastDate)) RaiseError(kErrOverflow);
    return date;
}

// Reads exactly four bytes, which need no terminator. Only outer blanks are dropped, so a NUL or
// an inner blank raises error 13.
double IndexVersionNumber(const std::uint8_t* field) {
    std::size_t b = 0, e = 4;
    while (b < e && field[b] == ' ') ++b;
    while (e > b && field[e - 1] == ' ') --e;
    const char* first = reinterpret_cast<const char*>(field) + b;
    const char* last = reinterpret_cast<const char*>(field) + e;
    // Digits with at most one point: no sign, exponent or words.
    bool digit = false;
    int points = 0;
    for (const char* p = first; p < last; ++p) {
        if (*p >= '0' && *p <= '9') digit = true;
        else if (*p == '.' && ++points == 1) continue;
        else RaiseError(kErrTypeMismatch);
    }
    if (!digit) RaiseError(kErrTypeMismatch);
    double v = 0;
    const auto r = std::from_chars(first, last, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != last) RaiseError(kErrTypeMismatch);
    return v;
}

// Picks the encoding from the first unit. "Hello" starts with 48 65, read as 0x6548, so it goes to
// the single-byte check; "H" in UTF-16 is 0x0048 and skips it. An odd last byte is ignored in the
// UTF-16 reading.
std::string DecodeTitle(const std::uint8_t* bytes, std::size_t length) {
    std::vector<std::uint16_t> units;
    units.reserve(length / 2);
    for (std::size_t i = 0; i + 1 < length; i += 2)
        units.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    if (units.empty()) return "";
    if (units[0] >= 0x80) {
        // Single-byte text read as UTF-16 gives pairs of printable ASCII
        // bytes; anything else is a real UTF-16 title (Cyrillic, CJK, ...).
        std::size_t n = 0;
        while (n < length && bytes[n] != 0) ++n;
        // One unprintable byte before the first NUL is enough to keep UTF-16: U+6771 U+4EAC is 71
        // 67 AC 4E, and AC decides it.
        bool ascii = n > 0;
        for (std::size_t i = 0; ascii && i < n; ++i) ascii = bytes[i] >= 0x20 && bytes[i] < 0x7F;
        if (ascii) return std::string(reinterpret_cast<const char*>(bytes), n);
    }
    std::size_t end = 0;
    while (end < units.size() && units[end] != 0) ++end;
    units.resize(end);
    return Utf16Text(units);
}

HistoryIndexRead ParseHistoryIndex(const std::uint8_t* data, std::size_t size) {
    HistoryIndexRead result;
    const Bytes b(data, size);
    std::uint8_t version[4];
    for (std::size_t k = 0; k < 4; ++k) version[k] = b.At(kVersionOffset + k);
    // Four zero bytes, which a file too short for the field also gives, skip the number check and
    // count as accepted.
    if (version[0] || version[1] || version[2] || version[3]) {
        const double v = IndexVersionNumber(version);
        if (v > kIndexVersion) result.version = IndexVersion::Newer;
        if (v < kIndexVersion) result.version = IndexVersion::Older;
        if (result.version != IndexVersion::Accepted) return result;
    }

    std::unordered_map<std::string, std::size_t> byName;
    std::vector<std::uint8_t> title;
    // The search resumes one byte after the mark, not after the record, so a record lying inside
    // another's space is found too.
    for (std::size_t r = FindMark(b, 0); r != std::string::npos; r = FindMark(b, r + 1)) {
        const std::size_t u = b.U16(r + 52);
        const std::size_t d = b.U16(r + 68);
        const std::uint32_t hits = b.U16(r + 84);
        const std::uint64_t visited = b.U64(r + 8);
        const std::size_t t = b.U16(r + d + 16);
        // A match whose fields do not hold together is not a record.
        if (d < u || r + u >= size) continue;

        std::size_t urlEnd = r + u;
        while (urlEnd < r + d && b.At(urlEnd) != 0) ++urlEnd;
        std::string url = CodePageText(data + r + u, std::min(urlEnd, size) - (r + u));

        // The length is a 16-bit field, so a damaged one asks for at most 65535 bytes; those past
        // the end of the file become zeros.
        title.resize(t);
        for (std::size_t k = 0; k < t; ++k) title[k] = b.At(r + d + 20 + k);
        std::string text = DecodeTitle(title.data(), t);

        const std::size_t at = url.find('@');
        if (at != std::string::npos) url.erase(0, at + 1);
        if (url.empty()) continue;
        CWinInet_URL parts;
        parts.HostHame("");
        if (!parts.CrackUrl(url)) continue;
        const std::string host = parts.HostHame();
        if (host.empty() || host == "shdoclc.dll") continue;

        // The map holds positions rather than pointers, because the host vector may move its
        // elements as it grows.
        auto found = byName.find(host);
        if (found == byName.end()) {
            found = byName.emplace(host, result.hosts.size()).first;
            result.hosts.push_back(HistoryHost{host, {}});
        }
        HistoryEntry entry;
        entry.URL = url;
        entry.Title = text.empty() ? url : std::move(text);
        // Hits come from 16 bits, so half of them is at most 32767 and fits.
        entry.Visits = static_cast<std::int16_t>(hits / 2);
        // Trapped per record, so one bad time costs neither its URL nor the rest of the walk.
        try {
            entry.LastVisit = Win32ToVbTime(visited);
        } catch (...) {
            const TrappedError e = CurrentError();
            if (result.timeFailures++ == 0) {
                result.timeErrorNumber = e.number;
                result.timeErrorDescription = e.description;
            }
            entry.LastVisit = 0;
        }
        result.hosts[found->second].Entries.push_back(std::move(entry));
    }
    return result;
}

std::string GeneralDateText(double date) {
    if (!std::isfinite(date)) return "";
    // The whole part carries the sign and the fraction counts forward from midnight: -1.5 is day
    // -1 at noon, 12/29/1899 12:00:00 PM.
    std::int64_t days = static_cast<std::int64_t>(std::trunc(date));
    std::int64_t secs = std::llround(std::fabs(date - static_cast<double>(days)) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        days += date < 0 ? -1 : 1;
    }
    std::string text;
    if (days != 0) {
        // Civil date from days since 30 December 1899 (day 25569 = 1970-01-01).
        const std::int64_t z = days - 25569 + 719468;
        // Eras are blocks of 400 years, 146097 days, with years starting in March so that a leap
        // day comes last. Day 46083 gives z = 739982, era 5, doe 9497, yoe 26, doy 1, mp 0:
        // 3/2/2026.
        const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const std::int64_t doe = z - era * 146097;
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::int64_t mp = (5 * doy + 2) / 153;
        const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
        const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
        // January and February belong to the year that began the March before, hence the added
        // one.
        const std::int64_t y = yoe + era * 400 + (m <= 2);
        text = std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y);
    }
    // Midnight is left out after a date, but day 0 has no date and would otherwise give an empty
    // text.
    if (secs != 0 || days == 0) {
        const std::int64_t h = secs / 3600, mi = secs / 60 % 60, s = secs % 60;
        const std::int64_t h12 = h % 12 == 0 ? 12 : h % 12;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld %s", static_cast<long long>(h12),
                      static_cast<long long>(mi), static_cast<long long>(s), h < 12 ? "AM" : "PM");
        if (!text.empty()) text += ' ';
        text += buf;
    }
    return text;
}

}  // namespace tabrelle
