#pragma once
// The toolbar pictures, drawn at build time: PNG files embedded by name,
// 16 and 32 pixels square, and the status bar's padlocks.
#include <cstddef>
#include <string>
#include <vector>

namespace tabrelle::pictures {

struct Png {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The PNG of a picture at 16 or 32 pixels; empty for an unknown one.
// "PadLock" comes 28 pixels wide at the heights 16 and 21.
Png ToolbarPicture(const std::string& name, int size);
std::vector<std::string> ToolbarPictureNames();

}  // namespace tabrelle::pictures
