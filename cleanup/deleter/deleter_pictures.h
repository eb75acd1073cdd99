#pragma once
// The deleter's picture and window icon, drawn here rather than shipped.
#include <wx/image.h>

namespace deleter {

constexpr int kPictureWidth = 220;
constexpr int kPictureHeight = 216;

// A waste bin over a blue wash, 220 x 216.
wxImage DrawPicture();
// The same bin at icon size.
wxImage DrawIcon(int size);

}  // namespace deleter
