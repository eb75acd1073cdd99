/*
 * Works out how a picture is scaled and cut into pages, and checks stored margins. LayOut fixes
 * the scale and page count, and SliceOf needs that layout together with the same picture height.
 */
#include "app/mainwindow/printpreview_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tabrelle::printpreview {

PreviewLayout LayOut(const PageGeometry& page, int pictureWidth, int pictureHeight) {
    PreviewLayout l;
    l.left = page.left;
    l.top = page.top;
    l.printWidth = page.width - page.left - page.right;
    l.printHeight = page.height - page.top - page.bottom;
    if (l.printWidth <= 0 || l.printHeight <= 0) {
        l.left = l.top = 0;
        l.printWidth = page.width;
        l.printHeight = page.height;
    }
    if (pictureWidth <= 0 || pictureHeight <= 0 || l.printWidth <= 0 || l.printHeight <= 0) return l;
    // With 190 by 277 mm printable and 950 pixels across, a pixel is 0.2 mm and a page holds 1385
    // rows; 3000 rows need 2.17 pages, so 3.
    l.mmPerPixel = l.printWidth / pictureWidth;
    l.rowsPerPage = l.printHeight / l.mmPerPixel;
    // A picture that ends within a hair of a page's end needs no further page.
    const double needed = pictureHeight / l.rowsPerPage;
    l.pages = std::max(1, static_cast<int>(std::ceil(needed - 1e-9)));
    return l;
}

Slice SliceOf(const PreviewLayout& layout, int pictureHeight, int page) {
    if (page < 1 || page > layout.pages || layout.rowsPerPage <= 0 || pictureHeight <= 0) return {};
    // Each edge from the page number alone, so no row is lost or shown twice.
    const auto edge = [&](int k) {
        return std::min(pictureHeight, static_cast<int>(std::floor(k * layout.rowsPerPage + 1e-6)));
    };
    const int top = edge(page - 1);
    // The last page runs to the picture's end, so rounding cannot drop rows.
    const int bottom = page == layout.pages ? pictureHeight : edge(page);
    return {top, std::max(0, bottom - top)};
}

std::optional<double> MarginInches(const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // Text left over after the number is rejected, and the negated range test also catches NaN.
    if (text.empty() || ec != std::errc() || p != end || !(v >= 0 && v <= 10)) return std::nullopt;
    return v;
}

}  // namespace tabrelle::printpreview
