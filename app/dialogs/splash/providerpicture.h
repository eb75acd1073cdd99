#pragma once
// A picture of the picture provider (pOvImages) as a bitmap. The provider is
// created for the call and released after it.
#include <string>

#include <wx/bitmap.h>

namespace tabrelle {

// Raises 429 when the provider cannot be created, 481 when the picture is
// missing or unreadable.
wxBitmap ProviderPicture(const std::string& name);

}  // namespace tabrelle
