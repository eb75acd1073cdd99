/*
 * Draws and saves thumbnail pictures by calling methods by name on late-bound image objects.
 * Drawing functions take rectangles and positions from the geometry rules and pass them through a
 * few small helpers, which turn a missing object or a failed call into a thrown VbError. Painting
 * order carries the result: bands go on first and the corner overlay last. A captured page is
 * reduced in place and copied onto a new canvas, whereas saving works on a clone and goes through
 * a temporary file.
 */
#include "app/panels/thumbs/thumbpictures.h"

#include <filesystem>
#include <system_error>

#include "app/foundation/conversions.h"
#include "app/foundation/utilities.h"
#include "platform/com/server.h"

namespace tabrelle::thumbs {
namespace {

// Prefers the error the object itself described, with its scode if that is nonzero; a failure
// without a description becomes a generic automation error carrying the HRESULT.
[[noreturn]] void Raise(HRESULT hr, const EXCEPINFO& e) {
    if (hr == DISP_E_EXCEPTION && !e.description.empty())
        throw VbError(e.scode ? e.scode : hr, e.source, e.description);
    throw VbError(hr, "Tabrelle", "Automation error");
}

// Error 91 is Visual Basic's "object variable not set", so a null pointer surfaces as an ordinary
// VbError before it is used.
IDispatch* Need(IDispatch* obj) {
    if (!obj) RaiseError(91);
    return obj;
}

void Call(IDispatch* obj, const char* name, std::vector<Variant> args) {
    EXCEPINFO e;
    if (HRESULT hr = com::CallMethod(Need(obj), name, std::move(args), nullptr, &e); FAILED(hr)) Raise(hr, e);
}

int Out(IDispatch* obj, const char* name) {
    Variant v(0);
    // The object answers through its argument, not a return value: v is passed by reference, and
    // must stay in scope for the call. An answer that does not convert to a 32-bit integer raises
    // error 13, type mismatch.
    std::vector<Variant> args{Variant::ByRef(&v)};
    EXCEPINFO e;
    if (HRESULT hr = com::CallMethodRef(Need(obj), name, args, nullptr, &e); FAILED(hr)) Raise(hr, e);
    std::int32_t n = 0;
    if (FAILED(v.toI4(&n))) RaiseError(13);
    return n;
}

int Handle(IDispatch* image) { return Out(image, "GetImageObject"); }

std::int32_t Rgb(std::uint32_t ole) { return static_cast<std::int32_t>(TranslateOleColor(ole)); }

// The source travels as the integer handle it reports, not as an object, so it has to stay alive
// for the call.
void Blit(IDispatch* target, const char* how, IDispatch* source, Point at) {
    Call(target, how, {Variant(Handle(Need(source))), Variant(at.x), Variant(at.y)});
}

std::uint32_t PaintOutline(IDispatch* thumb, std::int32_t outlineColor, std::int32_t& topLineColor,
                           const Overlays& o) {
    // The -1 is replaced through the reference, so the caller's variable holds the real colour
    // afterwards. With outline 0xFF and top -1, both become 0xFF.
    if (topLineColor == -1) topLineColor = outlineColor;
    const int w = ImageWidth(thumb), h = ImageHeight(thumb);
    const std::uint32_t outline = TranslateOleColor(static_cast<std::uint32_t>(outlineColor));
    const std::uint32_t top = TranslateOleColor(static_cast<std::uint32_t>(topLineColor));
    for (const Band& b : OutlineBands(w, h, outline, top))
        Call(thumb, "DrawRect", {Variant(b.x1), Variant(b.y1), Variant(b.x2), Variant(b.y2),
                                 Variant(static_cast<std::int32_t>(b.colour))});
    // Drawn after the bands so that the overlay ends up on top of them.
    if (!o.showThumbs) DrawOverlay(thumb, o);
    return outline;
}

}  // namespace

ComPtr<IDispatch> NewImageObject() {
    // Every thumbnail makes two: the class's factory is found in the registry
    // once and kept (never let go, so the module stays for the process).
    static IClassFactory* factory = [] {
        IClassFactory* f = nullptr;
        CLSID clsid;
        if (SUCCEEDED(CLSIDFromProgID("ImageControl.ImageControl", &clsid)))
            CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&f));
        return f;
    }();
    ComPtr<IDispatch> image;
    // The result of CreateInstance is not looked at here because a failure leaves image null,
    // which the check below turns into error 429. If the one-time lookup found no factory, each
    // call goes through CreateObject instead.
    if (factory) factory->CreateInstance(nullptr, IID_IDispatch, image.put_void());
    else com::CreateObject("ImageControl.ImageControl", &image);
    if (!image) RaiseError(429);
    return image;
}

int ImageWidth(IDispatch* image) { return Out(image, "GetWidth"); }
int ImageHeight(IDispatch* image) { return Out(image, "GetHeight"); }

void PaintBands(IDispatch* image, const std::vector<Band>& bands) {
    for (const Band& b : bands)
        Call(image, "DrawRect", {Variant(b.x1), Variant(b.y1), Variant(b.x2), Variant(b.y2), Variant(Rgb(b.colour))});
}

void BlitLittleButton(IDispatch* thumb, const Overlays& o) {
    IDispatch* button = o.panelUBound != 0 ? o.closeButton : o.closeButtonGrey;
    // Checked before the thumbnail's width is read, so a missing button raises 91 before the
    // thumbnail is called at all.
    Need(button);
    Blit(thumb, "Blit", button, CloseButtonPlace(ImageWidth(thumb), o.showThumbs));
}

void BlitSmallClock(IDispatch* thumb, IDispatch* clock) {
    Need(clock);
    Blit(thumb, "BlitMasked", clock, ClockPlace(ImageWidth(thumb)));
}

void DrawOverlay(IDispatch* thumb, const Overlays& o) {
    if (o.autoLoading)
        BlitSmallClock(thumb, o.clock);
    else
        BlitLittleButton(thumb, o);
}

std::uint32_t ThumbOutline(IDispatch* thumb, std::int32_t outlineColor, std::int32_t& topLineColor,
                           const Overlays& o) {
    return PaintOutline(thumb, outlineColor, topLineColor, o);
}

std::uint32_t ThumbOutlineNormal(IDispatch* thumb, std::int32_t outlineColor, std::int32_t& topLineColor,
                                 const Overlays& o) {
    return PaintOutline(thumb, outlineColor, topLineColor, o);
}

bool ThumbColorNormal(IDispatch* thumb, std::uint32_t& thumbOutlineColor, int elemNum, const Overlays& o) {
    // The stored outline colour doubles as the state: button face means the frame is already
    // normal. It must therefore be updated with every repaint, as the assignment below does.
    if (thumbOutlineColor == TranslateOleColor(kButtonFace)) return false;
    std::int32_t top = NormalTopLineColour(o.showThumbs, elemNum);
    thumbOutlineColor = ThumbOutlineNormal(thumb, static_cast<std::int32_t>(kButtonFace), top, o);
    return true;
}

std::optional<std::uint32_t> FixUPImageObj(IDispatch* thumb, const ThumbCell& cell, int elemNum, int activePanel,
                                           int textHeightPixels, const Overlays& o, int paletteDc) {
    Call(thumb, "Create", {Variant(cell.W), Variant(cell.H), Variant(1), Variant(24), Variant(Rgb(kButtonFace))});
    if (paletteDc) Call(thumb, "SetPalette", {Variant(paletteDc)});
    PaintBands(thumb, EmptyFrameBands(cell, o.showThumbs, elemNum, textHeightPixels));
    std::optional<std::uint32_t> outline;
    if (elemNum == activePanel) {
        // With -1 the top line takes the same red as the other sides.
        std::int32_t top = -1;
        outline = ThumbOutline(thumb, static_cast<std::int32_t>(kRed), top, o);
    }
    // Last, since the bands above cover the whole picture's background.
    DrawOverlay(thumb, o);
    return outline;
}

void PaintProgressBar(IDispatch* thumb, const BarGeometry& g, const Overlays& o) {
    // The strip is painted before the fill, so a fill shorter than the previous one leaves no
    // remnant of it.
    PaintBands(thumb, {g.strip, g.fill});
    if (!o.showThumbs) DrawOverlay(thumb, o);
}

void ClearProgressBar(IDispatch* thumb, const BarGeometry& g, const Overlays& o) {
    PaintBands(thumb, {g.strip});
    if (!o.showThumbs) DrawOverlay(thumb, o);
}

ComPtr<IDispatch> ComposeThumbnail(IDispatch* page, std::int32_t cl, int BW, int BH, const ThumbCell& cell,
                                   const std::int32_t (&matrix)[9], const Overlays& o, int paletteDc) {
    // Without a border the crop would keep every pixel.
    if (cl != 0 || ImageWidth(page) != BW || ImageHeight(page) != BH)
        Call(page, "Crop",
             {Variant(cl), Variant(cl), Variant(CLngValue(BW - 2.0 * cl)), Variant(CLngValue(BH - 2.0 * cl))});
    const int w = ImageWidth(page), h = ImageHeight(page);
    // Error 11 is division by zero, raised here because the next line divides by the width.
    if (w == 0) RaiseError(11);
    // One factor serves both directions, keeping the proportions. For a cell 120 wide, 795 × 595
    // gives about 0.151 and a scaled size of 120 × 90.
    const double f = static_cast<double>(cell.W) / w;
    Call(page, "InterpolatedScale", {Variant(CLngValue(w * f)), Variant(CLngValue(h * f))});
    Call(page, "Crop", {Variant(0), Variant(0), Variant(ImageWidth(page)), Variant(cell.S)});

    ComPtr<IDispatch> canvas = NewImageObject();
    Call(canvas.get(), "Create",
         {Variant(cell.W), Variant(cell.H), Variant(1), Variant(24), Variant(Rgb(kButtonFace))});
    if (paletteDc) Call(canvas.get(), "SetPalette", {Variant(paletteDc)});

    // Summed in 64 bits so that nine 32-bit weights cannot overflow.
    std::int64_t sum = 0;
    for (std::int32_t k : matrix) sum += k;
    if (sum != 0) {
        std::vector<Variant> weights;
        for (std::int32_t k : matrix) weights.emplace_back(k);
        Call(page, "SetSharpenMatrix", std::move(weights));
        Call(page, "Sharpen", {});
    }
    // The page goes on before the bands because its last kept row, number S, lies where the
    // dividing line belongs; with S = 81 the page can fill rows 0 to 81, and the line is then
    // painted over row 81.
    Blit(canvas.get(), "Blit", page, {0, 0});
    PaintBands(canvas.get(), CanvasBands(cell));
    if (o.autoLoading)
        Blit(canvas.get(), "BlitMasked", o.clock, ClockPlace(cell.W));
    else
        Blit(canvas.get(), "Blit", o.panelUBound != 0 ? o.closeButton : o.closeButtonGrey,
             CanvasCloseButtonPlace(cell.W, o.showThumbs));
    return canvas;
}

SaveOutcome SavePageImage(IDispatch* page, const std::string& fileName, std::int16_t imageType,
                          std::int16_t quality) {
    ComPtr<IDispatch> copy = NewImageObject();
    // Changing the colour depth and quality below affects only this clone, so the page stays
    // usable. It is made before the name is checked, so a null page raises 91 even when the name
    // is empty.
    Call(copy.get(), "CloneFromIO", {Variant(Handle(page))});
    if (fileName.empty()) return SaveOutcome::NoFileName;
    if (imageType < 1 || imageType > 6) return SaveOutcome::NotWritten;
    // Type 2 is written with 8 bits per pixel, the others with 24.
    Call(copy.get(), "ChangeFormat", {Variant(imageType == 2 ? 8 : 24)});
    Call(copy.get(), "SetQuality", {Variant(static_cast<std::int32_t>(quality))});
    namespace fs = std::filesystem;
    const fs::path target(fileName);
    // Appending to the full name keeps the temporary file in the target's directory, so the rename
    // does not have to cross file systems.
    const fs::path part = fs::path(fileName + ".part");
    std::error_code ec;
    // A leftover from an earlier save must go first, or the check below could take it for the new
    // picture.
    fs::remove(part, ec);
    Call(copy.get(), "SaveAsType", {Variant(part.string()), Variant(static_cast<std::int32_t>(imageType))});
    copy = nullptr;
    // The final !ec matters: when file_size fails it returns the largest possible value, which
    // would pass the test for being above 0.
    const bool written = fs::is_regular_file(part, ec) && fs::file_size(part, ec) > 0 && !ec;
    if (written) fs::rename(part, target, ec);
    // Here ec can also hold the rename's failure; in both cases the temporary file is removed and
    // the target is left alone.
    if (!written || ec) {
        fs::remove(part, ec);
        return SaveOutcome::NotWritten;
    }
    return SaveOutcome::Saved;
}

}  // namespace tabrelle::thumbs
