// Every key of the toolbar has a picture of its own, not blank and not a
// copy of another; unknown keys have none.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "assets/slideshow/slideshow_pictures.h"

namespace tabrelle::pictures {
namespace {

TEST(SlideShowPictures, EightDistinctVisiblePictures) {
    std::set<std::string> seen;
    for (const std::string& key : SlideShowPictureKeys()) {
        SCOPED_TRACE(key);
        const wxImage img = SlideShowPicture(key, 16);
        ASSERT_TRUE(img.IsOk());
        ASSERT_TRUE(img.HasAlpha());
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) opaque += img.GetAlpha(x, y) > 128;
        EXPECT_GT(opaque, 16);
        EXPECT_LT(opaque, 256);
        std::string bytes(reinterpret_cast<const char*>(img.GetData()), 16 * 16 * 3);
        bytes.append(reinterpret_cast<const char*>(img.GetAlpha()), 16 * 16);
        EXPECT_TRUE(seen.insert(bytes).second);
    }
    EXPECT_EQ(8u, seen.size());
    EXPECT_FALSE(SlideShowPicture("Nope", 16).IsOk());
    EXPECT_EQ(32, SlideShowPicture("Save", 32).GetWidth());
}

}  // namespace
}  // namespace tabrelle::pictures
