/*
 * Turns the facts gathered about a document into report text, and computes the window's layout by
 * plain arithmetic. The caller fills DocumentFacts, using helpers such as ImageKilobytes for the
 * derived values, and ReportBlock then joins them line by line, grouping the sizes through
 * Grouped. LayoutFor is independent of the report. Nothing here keeps state, though
 * ThousandsSeparator depends on the process's locale.
 */
#include "app/dialogs/pagestats/pagestats_text.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <langinfo.h>

namespace tabrelle::pagestats {

namespace {
constexpr const char* kCrLf = "\r\n";
}

std::string DottedAddress(const std::string& fourBytes) {
    std::string out;
    for (std::size_t i = 0; i < fourBytes.size() && i < 4; ++i) {
        if (i) out += '.';
        // Without the unsigned cast a byte such as C0 could print as -64 instead of 192.
        out += std::to_string(static_cast<unsigned char>(fourBytes[i]));
    }
    return out;
}

std::string AddressLines(const std::string& fourBytes, const std::string& officialName) {
    if (fourBytes.size() != 4) return "";
    return "IP Address = " + DottedAddress(fourBytes) + kCrLf + "Host = " + officialName;
}

std::string Grouped(std::int64_t value, const std::string& separator) {
    // The sign is set aside so that it is not counted as a digit; otherwise -450 would become
    // "-,450".
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Separates wherever the digits left are a multiple of three: in 12345 that is before
        // index 2, giving 12,345.
        if (i && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string ThousandsSeparator() {
    const char* s = nl_langinfo(THOUSEP);
    return s && *s ? std::string(s) : std::string(",");
}

std::int64_t ImageKilobytes(const std::vector<std::int64_t>& sizes) {
    std::int64_t total = 0;
    for (std::int64_t s : sizes)
        if (s > 0) total += s;
    // Adding half a kilobyte rounds to nearest: 511 bytes give 0, 512 give 1.
    return (total + 512) / 1024;
}

std::string SecondsText(int ms) {
    // Rounded to tenths: 250 ms gives 3, printed as 0.3; 10000 gives 100, printed as 10.
    const int tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "");
}

std::string ReportBlock(const DocumentFacts& f, const std::string& sep) {
    std::string t = (f.address.empty() ? std::string("IP Address: Could not resolve") : f.address) + kCrLf;
    t += "Domain:\t" + f.domain + kCrLf;
    t += "URL:\t" + f.url + kCrLf;
    t += "Title:\t" + f.title + kCrLf;
    t += "Forms:\t" + std::to_string(f.forms) + kCrLf;
    t += "Scripts:\t" + std::to_string(f.scripts) + kCrLf;
    t += "Links:\t" + std::to_string(f.links) + kCrLf;
    t += "Images:\t" + std::to_string(f.images) + kCrLf;
    t += "Total Text Size:\t" + Grouped(f.textLength, sep) + " Characters" + kCrLf;
    t += "Total Image Size:\t" + Grouped(f.imageKilobytes, sep) + " K" + kCrLf;
    t += std::string(kCrLf) + "Header Information:" + kCrLf;
    if (f.headers) {
        // The headers already end with CR LF, so this adds an empty line after them.
        t += *f.headers + kCrLf;
    } else {
        t += std::string("Unable to Retrieve Header.") + kCrLf;
        if (!f.headerFailure.empty()) t += f.headerFailure + kCrLf;
    }
    return t;
}

Layout LayoutFor(std::int32_t formWidth, std::int32_t formHeight, std::int32_t captionHeight,
                 std::int32_t borderHeight, std::int32_t borderWidth, std::int32_t okWidth, std::int32_t okHeight,
                 std::int32_t helpWidth) {
    Layout l;
    const auto gap = static_cast<std::int32_t>(std::nearbyint(okHeight / 3.0));
    // Positions are not clamped and can go negative in a small window; only the text box's size is
    // held at 0.
    l.okLeft = formWidth - okWidth - gap - borderWidth;
    l.okTop = formHeight - okHeight - captionHeight - gap - borderHeight;
    l.helpLeft = l.okLeft - helpWidth - gap;
    l.textLeft = 0;
    l.textTop = borderHeight;
    l.textWidth = std::max<std::int32_t>(0, formWidth - 2 * borderWidth);
    l.textHeight = std::max<std::int32_t>(0, l.okTop - gap);
    return l;
}

}  // namespace tabrelle::pagestats
