#pragma once
// The thumbnails' close-button pictures: the two bitmaps the program carries
// (101: a raised light-grey button with a black cross; 102: the same button
// with the cross etched in grey and white), and the two image objects made
// from them at start-up.
#include <wx/image.h>

#include "platform/com/dispatch.h"

namespace tabrelle {

inline constexpr int kCloseButtonWidth = 11;
inline constexpr int kCloseButtonHeight = 10;

// Resource bitmap 101 or 102 (an invalid image for any other number).
wxImage CloseButtonResource(int id);

// Image objects (ImageControl) holding the 11 × 10 pictures; null until made.
// Kept until the program ends or ReleaseCloseButtonPictures.
inline IDispatch* CloseButtonPicture = nullptr;
inline IDispatch* CloseButtonGreyPicture = nullptr;

// Makes each picture that does not exist yet: the bitmap is put on a drawing
// surface standing for the thumbnail box pbThumbPrev(0), and a new image
// object takes its 11 × 10 pixels at the top left through the surface's
// device context (CreateFromDC). Raises error 429 when no image object can
// be made. Needs the toolkit.
void MakeCloseButtonPictures();
void ReleaseCloseButtonPictures();

}  // namespace tabrelle
