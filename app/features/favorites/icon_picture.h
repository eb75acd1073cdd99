#pragma once
// Site and favourite icons come from any server or folder: only small
// pictures of the usual icon formats are decoded, and their size is read
// from the header before any picture memory is taken.
#include <cstdint>
#include <optional>
#include <string>

#include <wx/image.h>

namespace tabrelle::favorites {

inline constexpr std::uint32_t kMaxIconSide = 256;

struct IconHeader {
    wxBitmapType type = wxBITMAP_TYPE_INVALID;
    std::uint32_t width = 0, height = 0;  // the largest picture the file holds
};
// The format (ICO, PNG, GIF, BMP or JPEG) and the largest picture size the
// bytes declare; none for any other format or a header that does not hold.
std::optional<IconHeader> ReadIconHeader(const std::string& bytes);

enum class IconLoad { Loaded, Refused, Unreadable };
// Decodes the bytes when their header is of a known format within
// kMaxIconSide on each side; Refused otherwise.
IconLoad DecodeIcon(const std::string& bytes, wxImage& image);
// The same for a small regular file (Unreadable when it cannot be read).
IconLoad LoadIconFile(const std::string& path, wxImage& image);

}  // namespace tabrelle::favorites
