#pragma once
// The toolbar pictures, drawn at build time: PNG files embedded by name,
// 16 and 32 pixels square.
#include <cstddef>
#include <string>
#include <vector>

namespace tabrelle::pictures {

struct Png {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The PNG of a picture at 16 or 32 pixels; empty for an unknown one.
Png ToolbarPicture(const std::string& name, int size);
std::vector<std::string> ToolbarPictureNames();

}  // namespace tabrelle::pictures
