#pragma once
// The page-statistics report of one document, as text: what was read of the
// document and the server, laid out line by line. No window, no page.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabrelle::pagestats {

// Four address bytes as dotted decimal ("127.0.0.1"), first byte first.
std::string DottedAddress(const std::string& fourBytes);
// The two address lines ("IP Address = ...", CR LF, "Host = ..."), or "".
std::string AddressLines(const std::string& fourBytes, const std::string& officialName);
// A whole number with its thousands grouped by `separator` ("##,##0").
std::string Grouped(std::int64_t value, const std::string& separator);
// The user's thousands separator ("," when the locale has none).
std::string ThousandsSeparator();
// Image bytes as the report's whole kilobytes (1024 bytes, rounded); unknown
// sizes (below 0) count as 0.
std::int64_t ImageKilobytes(const std::vector<std::int64_t>& sizes);

// Milliseconds as seconds with at most one decimal ("10", "1.5").
std::string SecondsText(int ms);

struct DocumentFacts {
    std::string address;  // AddressLines, or "" when the host did not resolve
    std::string domain, url, title;
    std::int32_t forms = 0, scripts = 0, links = 0, images = 0;
    std::int64_t textLength = 0;    // characters of the body's text
    std::int64_t imageKilobytes = 0;
    // The response headers (status line and header lines, each ending CR LF);
    // nothing when they could not be fetched.
    std::optional<std::string> headers;
    // Why they could not be fetched, when that is known ("" otherwise).
    std::string headerFailure;
};

// The report block of one document.
std::string ReportBlock(const DocumentFacts& f, const std::string& thousandsSeparator);

// The window's layout in twips from its size, the system's caption and
// frame sizes and the buttons' sizes; the text box never gets a negative size.
struct Layout {
    std::int32_t okLeft = 0, okTop = 0, helpLeft = 0, textLeft = 0, textTop = 0, textWidth = 0, textHeight = 0;
};
Layout LayoutFor(std::int32_t formWidth, std::int32_t formHeight, std::int32_t captionHeight,
                 std::int32_t borderHeight, std::int32_t borderWidth, std::int32_t okWidth, std::int32_t okHeight,
                 std::int32_t helpWidth);

}  // namespace tabrelle::pagestats
