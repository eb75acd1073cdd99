/*
 * Draws each node picture pixel by pixel in memory, so no image file has to be loaded. A Canvas
 * starts as a silver square with silver as its mask colour, so whatever the shapes leave untouched
 * comes out transparent. The shape functions paint in order, later pixels covering earlier ones,
 * and DesignPicture chooses by key which of them to combine.
 */
#include "app/features/favorites/fav_pictures.h"

namespace tabrelle::favorites {
namespace {

struct Rgb {
    unsigned char r, g, b;
};
constexpr Rgb kSilver{192, 192, 192}, kBlack{0, 0, 0}, kFolder{255, 214, 90}, kFolderDark{178, 132, 24},
    kFolderLight{255, 240, 170}, kStar{200, 20, 30}, kWhite{255, 255, 255}, kPageEdge{96, 96, 96},
    kGlobe{30, 100, 210}, kLand{40, 160, 60};

class Canvas {
public:
    Canvas() : img_(16, 16) {
        Fill(0, 0, 16, 16, kSilver);
        img_.SetMaskColour(kSilver.r, kSilver.g, kSilver.b);
    }
    void Set(int x, int y, Rgb c) {
        // Pixels off the square are dropped here, so Fill and Frame need no clipping of their own.
        if (x >= 0 && x < 16 && y >= 0 && y < 16) img_.SetRGB(x, y, c.r, c.g, c.b);
    }
    void Fill(int x, int y, int w, int h, Rgb c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) Set(i, j, c);
    }
    void Frame(int x, int y, int w, int h, Rgb c) {
        // The far edges lie at x + w - 1 and y + h - 1, so a Frame with the same numbers as a Fill
        // outlines it from inside.
        for (int i = x; i < x + w; ++i) Set(i, y, c), Set(i, y + h - 1, c);
        for (int j = y; j < y + h; ++j) Set(x, j, c), Set(x + w - 1, j, c);
    }
    wxImage Take() { return img_; }

private:
    wxImage img_;
};

void ClosedFolder(Canvas& c) {
    c.Fill(1, 3, 6, 2, kFolder);      // tab
    c.Frame(1, 3, 6, 2, kFolderDark);
    c.Fill(1, 5, 14, 9, kFolder);     // body
    c.Fill(2, 6, 12, 1, kFolderLight);
    c.Frame(1, 5, 14, 9, kFolderDark);
}

void OpenFolder(Canvas& c) {
    c.Fill(1, 3, 6, 2, kFolder);
    c.Frame(1, 3, 6, 2, kFolderDark);
    c.Fill(1, 5, 12, 9, kFolderDark);  // back of the folder
    // The front flap, slanted.
    for (int row = 0; row < 6; ++row) c.Fill(3 + row / 2, 8 + row, 12 - row / 2, 1, kFolder);
    for (int x = 3; x < 15; ++x) c.Set(x, 7, kFolderDark);
    // Covers most of the flap's last row, which ran from column 5 to 14, with a dark edge from 3
    // to 13.
    c.Fill(3, 13, 11, 1, kFolderDark);
}

void Star(Canvas& c) {
    // A small heart-red star in the lower right corner: a favourites folder.
    c.Fill(11, 9, 3, 3, kStar);
    c.Set(12, 8, kStar);
    c.Set(10, 10, kStar);
    c.Set(14, 10, kStar);
    c.Set(11, 12, kStar);
    c.Set(13, 12, kStar);
}

wxImage Page() {
    Canvas c;
    c.Fill(3, 1, 10, 14, kWhite);
    c.Frame(3, 1, 10, 14, kPageEdge);
    c.Set(11, 2, kPageEdge);  // folded corner
    c.Set(10, 2, kPageEdge);
    c.Set(11, 3, kPageEdge);
    // A globe on the page.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const int dx = x - 3, dy = y - 3;
            // The limit 10 keeps (3, 1) but not (3, 2), which gives 13, so the 7 x 7 square loses
            // its corners and looks round.
            if (dx * dx + dy * dy <= 10) c.Set(5 + x, 6 + y, (x + y) % 4 == 0 ? kLand : kGlobe);
        }
    c.Set(8, 9, kBlack);
    return c.Take();
}

}  // namespace

const std::vector<std::string>& DesignPictureKeys() {
    // Each key here needs its own branch in DesignPicture, or it would yield an empty image.
    static const std::vector<std::string> keys = {"FavFolder", "FavFolder-Open", "Folder-Closed3", "Folder-Open3",
                                                  "TBL"};
    return keys;
}

wxImage DesignPicture(const std::string& key) {
    Canvas c;
    if (key == "FavFolder") {
        ClosedFolder(c);
        Star(c);
    } else if (key == "FavFolder-Open") {
        OpenFolder(c);
        Star(c);
    } else if (key == "Folder-Closed3") {
        ClosedFolder(c);
    } else if (key == "Folder-Open3") {
        OpenFolder(c);
    } else if (key == "TBL") {
        return Page();
    } else {
        // IsOk() is false for this image, and FavImageList::Add raises an error for such a
        // picture.
        return wxImage();
    }
    return c.Take();
}

}  // namespace tabrelle::favorites
