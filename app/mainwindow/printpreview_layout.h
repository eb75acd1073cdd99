#pragma once
// How a page's picture is laid on paper for the print preview: the picture is
// scaled to the printable width and cut into as many pages as its height
// needs. Window-free, so the arithmetic is tested on its own.
#include <optional>
#include <string>

namespace tabrelle::printpreview {

// The paper as it lies (turned for landscape) and its margins, in millimetres.
struct PageGeometry {
    double width = 0, height = 0;
    double top = 0, bottom = 0, left = 0, right = 0;
};

struct PreviewLayout {
    int pages = 1;
    double mmPerPixel = 0;         // picture pixel -> paper millimetres
    double left = 0, top = 0;      // where the printable area starts, mm
    double printWidth = 0, printHeight = 0;  // the printable area, mm
    double rowsPerPage = 0;        // picture rows that fill one page
};

// Margins that leave no room are dropped (the whole paper is used); an empty
// picture still gives one blank page.
PreviewLayout LayOut(const PageGeometry& page, int pictureWidth, int pictureHeight);

// The rows of the picture that page (1-based) shows; height 0 past the end.
struct Slice {
    int top = 0;
    int height = 0;
};
Slice SliceOf(const PreviewLayout& layout, int pictureHeight, int page);

// A stored margin in inches ("0.500000"); empty for text that is not a whole
// number or lies outside 0 to 10 inches, which the engine leaves out too.
std::optional<double> MarginInches(const std::string& text);

}  // namespace tabrelle::printpreview
