#pragma once
// The eight pictures of the slide-show toolbar (ilSlideShowToolbar), drawn
// by code: "Begin", "Rewind", "TapeStop", "Pause", "FF", "End", "Quit",
// "Save".
#include <string>
#include <vector>

#include <wx/image.h>

namespace tabrelle::pictures {

// The picture at size x size pixels; an invalid image for an unknown key.
wxImage SlideShowPicture(const std::string& key, int size);
std::vector<std::string> SlideShowPictureKeys();

}  // namespace tabrelle::pictures
