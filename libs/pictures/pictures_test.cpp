/*
 * Registers the picture module, fetches each picture by its method name and compares what the
 * picture object reports with the expected table and with the header of the file bytes it carries.
 */
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/testsupport/testsupport.h"
#include "shared/errorbox_testing.h"

namespace {

struct Size {
    int w, h;
};

// The pixel size a picture file says it has (BMP and GIF headers).
Size FileSize(const std::vector<std::uint8_t>& f, const std::string& format) {
    // Reads n bytes from offset at as a little-endian number, starting with the highest byte: F2
    // 00 gives 0x00F2, which is 242. f.at throws on a file that is too short, which fails the
    // test.
    auto le = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | f.at(at + i);
        return static_cast<int>(v);
    };
    if (format == "BMP") {
        EXPECT_EQ('B', f.at(0));
        EXPECT_EQ('M', f.at(1));
        EXPECT_EQ(24, le(28, 2));  // bits per pixel
        // The length a BMP states in its header must match the bytes received, so a cut-off copy
        // is noticed.
        EXPECT_EQ(static_cast<int>(f.size()), le(2, 4));
        return {le(18, 4), le(22, 4)};
    }
    EXPECT_EQ("GIF89a", std::string(f.begin(), f.begin() + 6));
    return {le(6, 2), le(8, 2)};
}

TEST(PictureProvider, SevenPicturesAtTheirSizes) {
    companiontesting::RegisteredModule reg(testsupport::BinDir() / "pOvImages.so");
    ASSERT_TRUE(reg.ok());
    ComPtr<IDispatch> provider;
    ASSERT_EQ(S_OK, com::CreateObject("pOvImages.OvImages", &provider));
    const struct {
        const char* method;
        const char* format;
        Size size;
    } table[] = {
        {"About", "BMP", {480, 400}},   {"Splash", "BMP", {250, 200}},   {"PopUp", "GIF", {242, 58}},
        {"AboutwL", "BMP", {480, 400}}, {"SplashwL", "BMP", {250, 200}}, {"PellwrightB", "GIF", {36, 36}},
        {"PellwrightR", "GIF", {36, 36}},
    };
    std::vector<ComPtr<IDispatch>> kept;
    for (const auto& row : table) {
        SCOPED_TRACE(row.method);
        Variant r;
        ASSERT_EQ(S_OK, com::CallMethod(provider.get(), row.method, {}, &r));
        ComPtr<IDispatch> pic = r.asDispatch();
        ASSERT_TRUE(pic);
        // Holds a reference to each picture beyond its loop round, for the check after the
        // provider is released.
        kept.push_back(pic);
        Variant format, bytes, width, height, type;
        ASSERT_EQ(S_OK, com::GetProperty(pic.get(), "Format", &format));
        ASSERT_EQ(S_OK, com::GetProperty(pic.get(), "Bytes", &bytes));
        ASSERT_EQ(S_OK, com::GetProperty(pic.get(), "Width", &width));
        ASSERT_EQ(S_OK, com::GetProperty(pic.get(), "Height", &height));
        ASSERT_EQ(S_OK, com::GetProperty(pic.get(), "Type", &type));
        EXPECT_EQ(row.format, format.asString());
        EXPECT_EQ(1, type.asI4());
        const Size s = FileSize(bytes.bytes(), row.format);
        EXPECT_EQ(row.size.w, s.w);
        EXPECT_EQ(row.size.h, s.h);
        // Adding 48, half of 96, rounds to the nearest unit: 250 pixels are 6614.58 units and must
        // come out as 6615.
        EXPECT_EQ((row.size.w * 2540 + 48) / 96, width.asI4());
        EXPECT_EQ((row.size.h * 2540 + 48) / 96, height.asI4());
    }
    // The pictures stay valid after the provider is gone.
    provider = nullptr;
    // Index 2 is the PopUp row, the GIF that is 242 pixels wide.
    Variant bytes;
    ASSERT_EQ(S_OK, com::GetProperty(kept[2].get(), "Bytes", &bytes));
    EXPECT_EQ(Size({242, 58}).w, FileSize(bytes.bytes(), "GIF").w);
}

}  // namespace
