#pragma once
// The pictures of the picture provider, drawn for this program and built in.
#include <cstddef>
#include <string_view>

namespace assets {

struct EmbeddedPicture {
    const char* name;     // "About", "Splash", "PopUp", ...
    const char* format;   // "BMP" or "GIF"
    int width;
    int height;
    const unsigned char* data;  // the whole file
    std::size_t size;
};

// The picture of that name, or null.
const EmbeddedPicture* FindPicture(std::string_view name);

}  // namespace assets
