#pragma once
// The thumbnails' picture work on image objects (ImageControl, reached by
// late binding): the empty frame, the outline, the close-button and clock
// overlays, the load bar, the finished thumbnail made from a captured page
// and the saving of a captured page. Every image-object call that fails
// raises its error to the caller, as the panel's error handling expects.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/thumbs/thumbrules.h"
#include "platform/com/com.h"

namespace tabrelle::thumbs {

// A new, empty image object; error 429 when none can be made.
ComPtr<IDispatch> NewImageObject();
int ImageWidth(IDispatch* image);
int ImageHeight(IDispatch* image);
// Paints the bands with their OLE colours turned into RGB.
void PaintBands(IDispatch* image, const std::vector<Band>& bands);

// What decides and provides the corner overlay.
struct Overlays {
    bool showThumbs = true;
    bool autoLoading = false;
    int panelUBound = 0;                  // 0: panel 0 is the only panel
    IDispatch* closeButton = nullptr;     // black cross
    IDispatch* closeButtonGrey = nullptr; // grey cross
    IDispatch* clock = nullptr;
};

void BlitLittleButton(IDispatch* thumb, const Overlays& o);
void BlitSmallClock(IDispatch* thumb, IDispatch* clock);
// The clock on an auto-loading panel, else the close button.
void DrawOverlay(IDispatch* thumb, const Overlays& o);

// The frame around the bottom strip. topLineColor -1 is taken as the
// outline colour and overwritten with it. Without page previews the corner
// overlay is drawn again. Returns the translated outline colour, the panel's
// new ThumbOutlineColor. (ThumbOutline's caller then shows the picture and
// returns the previous panel to normal; ThumbOutlineNormal's only shows it.)
std::uint32_t ThumbOutline(IDispatch* thumb, std::int32_t outlineColor, std::int32_t& topLineColor,
                           const Overlays& o);
std::uint32_t ThumbOutlineNormal(IDispatch* thumb, std::int32_t outlineColor, std::int32_t& topLineColor,
                                 const Overlays& o);
// Back to the normal frame unless it shows already; true when it painted
// (the caller then shows the picture).
bool ThumbColorNormal(IDispatch* thumb, std::uint32_t& thumbOutlineColor, int elemNum, const Overlays& o);

// The rebuilt empty frame: a W × H button-face image with its lines, the
// active panel's red outline and the corner overlay. paletteDc 0 skips
// SetPalette. Returns the new ThumbOutlineColor when the outline was drawn.
std::optional<std::uint32_t> FixUPImageObj(IDispatch* thumb, const ThumbCell& cell, int elemNum, int activePanel,
                                           int textHeightPixels, const Overlays& o, int paletteDc = 0);

// ProgressUpdate's painting: the strip, the filled part, and the overlay
// again when there are no page previews.
void PaintProgressBar(IDispatch* thumb, const BarGeometry& g, const Overlays& o);
// ClearThumbPBar's painting: the strip empty, and the overlay as above.
void ClearProgressBar(IDispatch* thumb, const BarGeometry& g, const Overlays& o);

// The finished W × H thumbnail from the captured page (BW × BH, with a client
// border of clientLeft): crop the border, scale to the cell width, keep the
// top S + 1 rows, sharpen (left out when the weights sum to 0, where the
// filter cannot divide), then onto a button-face canvas with its lines and
// the corner overlay. The page object is cropped and scaled in place; the
// canvas is returned, so a failure part-way never stands for a thumbnail.
ComPtr<IDispatch> ComposeThumbnail(IDispatch* page, std::int32_t clientLeft, int BW, int BH, const ThumbCell& cell,
                                   const std::int32_t (&sharpenMatrix)[9], const Overlays& o, int paletteDc = 0);

// Saving the captured page as an image file of type 1 (BMP) to 6 (TIFF).
enum class SaveOutcome { NoFileName, Saved, NotWritten };
inline constexpr const char* kNoFileNameText = "No File Name Given for Save Image.";
// The file is written beside its final place and moved there only once it
// holds a picture, so a failed save leaves an existing file as it was.
SaveOutcome SavePageImage(IDispatch* page, const std::string& fileName, std::int16_t imageType,
                          std::int16_t quality);

}  // namespace tabrelle::thumbs
