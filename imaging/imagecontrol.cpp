/*
 * Exposes one picture to late-bound callers: the constructor fills a dispatch table with named
 * methods, and a call converts its arguments, works on the DibImage in image_ and answers an
 * HRESULT. Members that need an image object answer -1 until a creating or loading call has made
 * one; trouble met while working on the picture is left in the image's last error, and the call
 * still answers S_OK. A registry shared by all controls of the process maps integers to live
 * images, so one control can blit or clone from another's picture. An image leaves the registry
 * before it is freed, which is why image_ is replaced through NewImage and DropImage.
 */
#include "imaging/imagecontrol.h"

#include "imaging/fax/fax_dispatch.h"

#include <wx/dc.h>
#include <wx/dcscreen.h>
#include <wx/window.h>

#include <cstring>
#include <map>

#include "imaging/devicecontext.h"
#include "imaging/filters.h"
#include "platform/imageload/imageload.h"

// The class id and the interface id differ in one digit, 92E against 92D, so they are easy to swap
// by mistake.
const CLSID CLSID_ImageControl = GuidLiteral("{911EB92E-8BE0-11D1-B07C-0060083CFB2D}");
const IID IID_IImageControl = GuidLiteral("{911EB92D-8BE0-11D1-B07C-0060083CFB2D}");

namespace {

// Negative, so it counts as a failure HRESULT. It means that image_ is null, which is a different
// state from an image object whose load failed.
constexpr HRESULT kNoImage = -1;

// Live image objects by handle; handles are never reused.
struct Registry {
    // The two maps mirror each other and must change together: HandleOf adds to both and DropImage
    // erases from both. The pointers are not owned here; each belongs to the control that holds
    // the image.
    std::map<int, DibImage*> byHandle;
    std::map<DibImage*, int> byImage;
    // Counting starts at 1, which leaves 0 free to mean "no image".
    int next = 1;
};
// The static is built on first use and serves all controls in the process, which is what lets a
// handle from one control be resolved in another.
Registry& Live() {
    static Registry r;
    return r;
}

// A file name from the caller: cut at the first NUL; longer than the
// buffer (299 characters, 499 for SaveAs) is refused.
bool Narrow(com::DispCall& c, std::size_t i, std::size_t limit, std::string* out) {
    // A missing argument, or one that gives no string, is refused in the same way as a name that
    // is too long.
    if (!c.has(i) || c.str(i, out) != S_OK) return false;
    // The cut comes before the length check, so text behind a NUL does not count: "a.bmp", a NUL
    // and 400 more characters end up as 5 characters and pass.
    out->resize(std::strlen(out->c_str()));
    return out->size() <= limit;
}

// Twips to pixels at the device context's resolution.
int TwipsX(wxDC* dc, int twips) { return static_cast<int>(static_cast<long long>(twips) * dc->GetPPI().x / 1440); }
// An inch has 1440 twips, so at 96 pixels per inch 1440 gives 96 and 720 gives 48. The product is
// formed in 64 bits because it can exceed an int, and the division drops the fraction: 14 twips
// give 0. The vertical resolution is read separately since it may differ from the horizontal one.
int TwipsY(wxDC* dc, int twips) { return static_cast<int>(static_cast<long long>(twips) * dc->GetPPI().y / 1440); }

}  // namespace

// Hands out a number the first time an image is asked for and the same number from then on, until
// DropImage removes the entry. A null image gives 0 and adds nothing to the registry.
int ImageControl::HandleOf(DibImage* image) {
    if (!image) return 0;
    auto& r = Live();
    auto it = r.byImage.find(image);
    if (it != r.byImage.end()) return it->second;
    int h = r.next++;
    r.byHandle[h] = image;
    r.byImage[image] = h;
    return h;
}

// Looks the number up without ever treating it as an address, so 0, negative and outdated values
// give null. The pointer holds until the owning control drops its image; resolve the handle again
// for each call and do not keep the result.
DibImage* ImageControl::ImageFromHandle(int handle) {
    auto& r = Live();
    auto it = r.byHandle.find(handle);
    return it == r.byHandle.end() ? nullptr : it->second;
}

// The fax methods go into the same table after the control's own. fax_ is already set by its
// member initializer when the body runs.
ImageControl::ImageControl() : com::DispatchObject(IID_IImageControl) {
    AddMembers();
    fax::AddFaxMethods(table(), fax_);
}

// Destroying image_ alone would free the picture but leave its handle in the registry, pointing at
// freed memory.
ImageControl::~ImageControl() { DropImage(); }

void ImageControl::DropImage() {
    if (!image_) return;
    auto& r = Live();
    // An image whose handle was never requested has no entry, so finding nothing is normal.
    auto it = r.byImage.find(image_.get());
    if (it != r.byImage.end()) {
        // This erase must come first: it reads the handle through the iterator that the next line
        // invalidates.
        r.byHandle.erase(it->second);
        r.byImage.erase(it);
    }
    image_.reset();
}

// Whoever calls this gives up the old picture and its handle. The new image gets another number
// even if it lands at the same address, because DropImage has erased the old address from byImage.
// The reference holds until the next NewImage or DropImage.
DibImage& ImageControl::NewImage() {
    DropImage();
    image_ = std::make_unique<DibImage>();
    return *image_;
}

// The number after each name is its dispatch id, and the last two numbers are the fewest and most
// arguments taken. Ids 56 to 69 are left out here because the fax methods use them. The stored
// lambdas outlive this function, so they capture the helpers by value and reach the picture
// through this.
void ImageControl::AddMembers() {
    auto& t = table();
    // Reads int arguments first..first+n-1; a value that does not convert
    // is the call's error.
    auto ints = [](com::DispCall& c, std::size_t first, std::size_t n, int* out) -> HRESULT {
        for (std::size_t i = 0; i < n; ++i) {
            std::int32_t v = 0;
            // Values before the failing one are already in the output array, so callers must
            // return the error without using them.
            if (HRESULT hr = c.i4(first + i, &v); hr != S_OK) return hr;
            out[i] = v;
        }
        return S_OK;
    };
    auto out = [](com::DispCall& c, std::size_t i, int v) {
        // An output argument that was not supplied is skipped without an error.
        if (c.has(i)) c.setArg(i, Variant(static_cast<std::int32_t>(v)));
    };
    // Members that need an image object: -1 without one.
    auto img = [this, ints](const char* name, DISPID id, std::size_t nargs,
                            std::function<void(DibImage&, com::DispCall&, const int*)> fn) {
        table().method(name, id, [this, ints, nargs, fn](com::DispCall& c) -> HRESULT {
            // Room for eight values; DrawRGBRect needs the most with seven. A longer member needs
            // a larger array here.
            int a[8] = {};
            // Arguments are converted before the image is looked for, so a value that does not
            // convert is reported even when there is no image object.
            if (HRESULT hr = ints(c, 0, nargs, a); hr != S_OK) return hr;
            if (!image_) return kNoImage;
            fn(*image_, c, a);
            // What fn achieved does not reach the HRESULT; the caller has to ask GetLastError.
            return S_OK;
        }, static_cast<int>(nargs), static_cast<int>(nargs));
    };
    auto dcOf = [](int h) { return imaging::DcFromHandle(h); };

    // The device context may be null here, as in the drawing members below; it is passed on, and
    // DibImage::Draw decides what that means.
    img("Draw", 1, 1, [dcOf](DibImage& i, com::DispCall&, const int* a) { i.Draw(dcOf(a[0])); });
    img("DrawAt", 2, 3, [dcOf](DibImage& i, com::DispCall&, const int* a) {
        wxDC* dc = dcOf(a[0]);
        // Twips cannot be converted without the resolution of a device context, so this case must
        // leave before TwipsX reads through dc.
        if (!dc) return (void)i.Draw(nullptr, DibImage::kKeepPosition, DibImage::kKeepPosition);
        i.Draw(dc, TwipsX(dc, a[1]), TwipsY(dc, a[2]));
    });
    // The two values are a width and a height in twips; the position is left to the image.
    img("DrawScaled", 3, 3, [dcOf](DibImage& i, com::DispCall&, const int* a) {
        wxDC* dc = dcOf(a[0]);
        if (!dc) return (void)i.Draw(nullptr);
        i.Draw(dc, DibImage::kKeepPosition, DibImage::kKeepPosition, TwipsX(dc, a[1]), TwipsY(dc, a[2]));
    });
    img("DrawAtWidth", 4, 5, [dcOf](DibImage& i, com::DispCall&, const int* a) {
        wxDC* dc = dcOf(a[0]);
        if (!dc) return (void)i.Draw(nullptr);
        i.Draw(dc, TwipsX(dc, a[1]), TwipsY(dc, a[2]), TwipsX(dc, a[3]), TwipsY(dc, a[4]));
    });
    t.method("CreateFromDC", 5, [this, ints](com::DispCall& c) -> HRESULT {
        int a[5];
        if (HRESULT hr = ints(c, 0, 5, a); hr != S_OK) return hr;
        wxDC* dc = imaging::DcFromHandle(a[0]);
        // The old picture is given up even when the device context is null; a value that does not
        // convert has returned earlier and leaves it alone.
        DibImage& i = NewImage();
        // The position is in twips and is converted, while the last two values go to FromDC as
        // given.
        if (dc) i.FromDC(dc, TwipsX(dc, a[1]), TwipsY(dc, a[2]), a[3], a[4]);
        else i.FromDC(nullptr, 0, 0, a[3], a[4]);
        return S_OK;
    }, 5, 5);
    t.method("Create", 6, [this, ints](com::DispCall& c) -> HRESULT {
        int a[5];
        if (HRESULT hr = ints(c, 0, 5, a); hr != S_OK) return hr;
        // The order is width, height, planes, bits, colour: 7, 3, 1, 8, 0 makes a 7 by 3 picture
        // of 8 bits.
        NewImage().CreateBlank(a[0], a[1], a[2], a[3], static_cast<COLORREF>(a[4]));
        return S_OK;
    }, 5, 5);
    t.method("Load", 7, [this](com::DispCall& c) -> HRESULT {
        std::string name;
        // A refused name leaves both the picture and its last error as they were.
        if (!Narrow(c, 0, 299, &name)) return S_OK;
        // Loading into the existing object keeps its handle valid. Without one, an object is made
        // even if the load then fails, so that GetLastError has somewhere to read the reason from.
        if (image_) image_->Load(name);
        else NewImage().Load(name);
        return S_OK;
    }, 1, 1);
    t.method("GetImageInfo", 8, [this, out](com::DispCall& c) -> HRESULT {
        // The outputs keep the caller's values in this case.
        if (!image_) return kNoImage;
        out(c, 0, image_->Width()), out(c, 1, image_->Height()), out(c, 2, image_->Planes());
        out(c, 3, image_->Bits()), out(c, 4, image_->Colors());
        return S_OK;
    }, 5, 5);
    t.method("GetLastError", 9, [this, out](com::DispCall& c) -> HRESULT {
        if (!image_) return kNoImage;
        out(c, 0, image_->LastError());
        return S_OK;
    }, 1, 1);
    img("Save", 10, 0, [](DibImage& i, com::DispCall&, const int*) { i.Save(); });
    t.method("SaveAs", 11, [this](com::DispCall& c) -> HRESULT {
        std::string name;
        bool ok = Narrow(c, 0, 499, &name);
        // Tested after the name is read but before its result is used, so without an image object
        // the answer is -1 whatever the name was.
        if (!image_) return kNoImage;
        // A refused name writes nothing, and the last error must not read as success.
        if (ok) image_->SaveAs(name);
        else image_->SetLastError(imageload::kErrWrite);
        return S_OK;
    }, 1, 1);
    t.method("SaveAsType", 12, [this](com::DispCall& c) -> HRESULT {
        std::string name;
        std::int32_t type = 0;
        bool ok = Narrow(c, 0, 299, &name);
        if (HRESULT hr = c.i4(1, &type); hr != S_OK) return hr;
        if (!image_) return kNoImage;
        if (ok) image_->SaveAs(name, type);
        else image_->SetLastError(imageload::kErrWrite);
        return S_OK;
    }, 2, 2);
    // The member pointer lets the plain integer queries share one body.
    auto getter = [this, out](const char* name, DISPID id, int (DibImage::*fn)() const) {
        table().method(name, id, [this, out, fn](com::DispCall& c) -> HRESULT {
            if (!image_) return kNoImage;
            out(c, 0, ((*image_).*fn)());
            return S_OK;
        }, 1, 1);
    };
    getter("GetWidth", 13, &DibImage::Width);
    getter("GetHeight", 14, &DibImage::Height);
    getter("GetNumBits", 15, &DibImage::Bits);
    getter("GetNumPlanes", 16, &DibImage::Planes);
    img("SetPalette", 17, 1, [dcOf](DibImage& i, com::DispCall&, const int* a) { i.SetPalette(dcOf(a[0])); });
    t.method("IsLoaded", 18, [this, out](com::DispCall& c) -> HRESULT {
        // Needs no image object: none gives 0 with S_OK. The second test is needed because an
        // image object can exist without a picture, as after a failed load.
        out(c, 0, image_ && image_->IsLoaded() ? 1 : 0);
        return S_OK;
    }, 1, 1);
    img("Crop", 19, 4, [](DibImage& i, com::DispCall&, const int* a) { i.Crop(a[0], a[1], a[2], a[3]); });
    img("Scale", 20, 2, [](DibImage& i, com::DispCall&, const int* a) { i.Scale(a[0], a[1]); });
    img("Rotate", 21, 1, [](DibImage& i, com::DispCall&, const int* a) { i.Rotate(a[0], false); });
    img("Invert", 22, 0, [](DibImage& i, com::DispCall&, const int*) { i.Invert(); });
    img("Reverse", 23, 0, [](DibImage& i, com::DispCall&, const int*) { i.Reverse(); });
    img("ChangeFormat", 24, 1, [](DibImage& i, com::DispCall&, const int* a) { i.ChangeFormat(a[0]); });
    t.method("GetFileInfo", 25, [out](com::DispCall& c) -> HRESULT {
        std::string name;
        if (!Narrow(c, 0, 299, &name)) return S_OK;
        // A separate image reads the file, so the control's own picture and last error stay
        // untouched. If the probe fails, the five outputs are not written.
        DibImage probe;
        int v[5] = {};
        if (probe.GetFileInfo(name, &v[0], &v[1], &v[2], &v[3], &v[4]))
            for (int k = 0; k < 5; ++k) out(c, 1 + k, v[k]);
        return S_OK;
    }, 6, 6);
    img("Stretch", 26, 2, [](DibImage& i, com::DispCall&, const int* a) { i.Stretch(a[0], a[1]); });
    img("MedianFilter", 27, 0, [](DibImage& i, com::DispCall&, const int*) { ImageFilter(i).Median(); });
    img("MedianFilterArea", 28, 4, [](DibImage& i, com::DispCall&, const int* a) { ImageFilter(i).Median(a[0], a[1], a[2], a[3]); });
    img("ChangeContrast", 29, 1, [](DibImage& i, com::DispCall&, const int* a) { ImageFilter(i).Contrast(a[0]); });
    img("ChangeContrastArea", 30, 5, [](DibImage& i, com::DispCall&, const int* a) { ImageFilter(i).Contrast(a[0], a[1], a[2], a[3], a[4]); });
    // Contrast takes -1 in place of a level as the request to equalize, so ChangeContrast with -1
    // ends in the same call.
    img("EqualizeContrast", 31, 0, [](DibImage& i, com::DispCall&, const int*) { ImageFilter(i).Contrast(-1); });
    img("EqualizeContrastArea", 32, 4, [](DibImage& i, com::DispCall&, const int* a) { ImageFilter(i).Contrast(-1, a[0], a[1], a[2], a[3]); });
    img("HighPassFilter", 33, 0, [](DibImage& i, com::DispCall&, const int*) { ImageFilter(i).HighPass(); });
    img("HighPassFilterArea", 34, 4, [](DibImage& i, com::DispCall&, const int* a) { ImageFilter(i).HighPass(a[0], a[1], a[2], a[3]); });
    img("LowPassFilter", 35, 0, [](DibImage& i, com::DispCall&, const int*) { ImageFilter(i).LowPass(); });
    img("LowPassFilterArea", 36, 4, [](DibImage& i, com::DispCall&, const int* a) { ImageFilter(i).LowPass(a[0], a[1], a[2], a[3]); });
    img("EdgeEnhance", 37, 0, [](DibImage& i, com::DispCall&, const int*) { ImageFilter(i).EdgeEnhance(); });
    img("EdgeEnhanceArea", 38, 4, [](DibImage& i, com::DispCall&, const int* a) { ImageFilter(i).EdgeEnhance(a[0], a[1], a[2], a[3]); });
    img("ChangeBrightness", 39, 1, [](DibImage& i, com::DispCall&, const int* a) { ColorAdjust(i).Brightness(a[0]); });
    img("ChangeBrightnessArea", 40, 5, [](DibImage& i, com::DispCall&, const int* a) { ColorAdjust(i).Brightness(a[0], a[1], a[2], a[3], a[4]); });
    img("ReverseColors", 41, 0, [](DibImage& i, com::DispCall&, const int*) { ColorAdjust(i).Negative(); });
    img("ReverseColorsArea", 42, 4, [](DibImage& i, com::DispCall&, const int* a) { ColorAdjust(i).Negative(a[0], a[1], a[2], a[3]); });
    img("MakeGray", 43, 0, [](DibImage& i, com::DispCall&, const int*) {
        // The palette step runs if the conversion succeeded and the picture has a colour table;
        // otherwise no screen context is created.
        if (ColorAdjust(i).Grey() && i.ColorTable()) {
            wxScreenDC screen;
            i.SetPalette(&screen);
        }
    });
    img("ColorizeArea", 44, 4, [](DibImage& i, com::DispCall&, const int* a) { ColorAdjust(i).Colorize(0, a[0], a[1], a[2], a[3]); });
    // The caller gives the area first and the colour last, whereas Colorize wants the colour
    // first.
    img("Colorize", 45, 5, [](DibImage& i, com::DispCall&, const int* a) { ColorAdjust(i).Colorize(static_cast<COLORREF>(a[4]), a[0], a[1], a[2], a[3]); });
    t.method("SelectTWAINDataSource", 46, [ints](com::DispCall& c) -> HRESULT {
        int a[1];
        if (HRESULT hr = ints(c, 0, 1, a); hr != S_OK) return hr;
        imageload::SelectDataSource(reinterpret_cast<std::intptr_t>(imaging::WindowFromHandle(a[0])));
        return S_OK;
    }, 1, 1);
    t.method("AcquireImage", 47, [this](com::DispCall&) -> HRESULT {
        imageload::HGLOBAL block = nullptr;
        // The old picture is replaced only once a block has arrived, so an acquisition that yields
        // nothing leaves it in place.
        if (imageload::AcquireImage(&block, 1, 100) && block) NewImage().FromBlock(block);
        return S_OK;
    }, 0, 0);
    t.method("InitTWAIN", 48, [ints](com::DispCall& c) -> HRESULT {
        int a[1];
        if (HRESULT hr = ints(c, 0, 1, a); hr != S_OK) return hr;
        imageload::InitTwain(reinterpret_cast<std::intptr_t>(imaging::WindowFromHandle(a[0])));
        return S_OK;
    }, 1, 1);
    t.method("UninitTWAIN", 49, [](com::DispCall&) -> HRESULT {
        imageload::UninitTwain();
        return S_OK;
    }, 0, 0);
    img("DrawScaledToWindow", 50, 2, [dcOf](DibImage& i, com::DispCall&, const int* a) {
        wxWindow* w = imaging::WindowFromHandle(a[1]);
        // The window's size is already in pixels and skips the twips conversion. An unknown window
        // counts as 0 by 0.
        wxSize s = w ? w->GetSize() : wxSize(0, 0);
        i.Draw(dcOf(a[0]), DibImage::kKeepPosition, DibImage::kKeepPosition, s.x, s.y);
    });
    auto blit = [img](const char* name, DISPID id, int mode, bool percentage) {
        img(name, id, percentage ? 4 : 3, [mode, percentage](DibImage& i, com::DispCall&, const int* a) {
            // an unknown or freed handle names nothing: refused, nothing touched
            DibImage* src = ImageControl::ImageFromHandle(a[0]);
            if (!src) {
                i.SetLastError(DibImage::kErrNoPicture);
                return;
            }
            // Only the blended form takes a fourth argument. The others pass -1 explicitly, since
            // the unused slot of the argument array holds 0 and would read as a percentage.
            i.BlitFrom(*src, a[1], a[2], mode, percentage ? a[3] : -1);
        });
    };
    blit("Blit", 51, DibImage::kBlitPlain, false);
    t.method("GetImageObject", 52, [this, out](com::DispCall& c) -> HRESULT {
        // With no image object this answers 0 and S_OK, not -1.
        out(c, 0, HandleOf(image_.get()));
        return S_OK;
    }, 1, 1);
    blit("BlitMasked", 53, DibImage::kBlitMasked, false);
    blit("BlitBlended", 54, DibImage::kBlitBlended, true);
    blit("BlitShadowed", 55, DibImage::kBlitShadowed, false);
    img("MapToBrowserPalette", 70, 0, [](DibImage& i, com::DispCall&, const int*) { i.MapToBrowserPalette(); });
    img("ReplacePixel", 71, 6, [](DibImage& i, com::DispCall&, const int* a) {
        i.ReplaceColor(RGB(a[0], a[1], a[2]), RGB(a[3], a[4], a[5]));
    });
    // Keeps the quality within 1 to 99: 0 becomes 1, 100 becomes 99 and 75 stays.
    img("SetQuality", 72, 1, [](DibImage& i, com::DispCall&, const int* a) { i.SetQuality(a[0] <= 0 ? 1 : a[0] >= 100 ? 99 : a[0]); });
    img("DrawRect", 73, 5, [](DibImage& i, com::DispCall&, const int* a) { i.FillRect(a[0], a[1], a[2], a[3], static_cast<COLORREF>(a[4])); });
    img("DrawRGBRect", 74, 7, [](DibImage& i, com::DispCall&, const int* a) { i.FillRect(a[0], a[1], a[2], a[3], RGB(a[4], a[5], a[6])); });
    img("InterpolatedScale", 75, 2, [](DibImage& i, com::DispCall&, const int* a) { i.InterpolatedScale(a[0], a[1]); });
    // A live handle gives a copy of its picture, 0 gives an empty image object without setting an
    // error, and any other value gives an empty one with kErrNoPicture. In all three cases the old
    // picture and its handle are gone.
    t.method("CloneFromIO", 76, [this, ints](com::DispCall& c) -> HRESULT {
        int a[1];
        if (HRESULT hr = ints(c, 0, 1, a); hr != S_OK) return hr;
        // read the source before the old image goes: it may be our own
        DibImage copy;
        DibImage* src = a[0] ? ImageFromHandle(a[0]) : nullptr;
        if (src) copy.CloneFrom(*src);
        DibImage& fresh = NewImage();
        if (src) fresh.CloneFrom(copy);
        else if (a[0]) fresh.SetLastError(DibImage::kErrNoPicture);
        return S_OK;
    }, 1, 1);
    t.method("Sharpen", 77, [this](com::DispCall&) -> HRESULT {
        if (!image_) return kNoImage;
        ImageFilter f(*image_);
        // The filter object lives for one call, so the stored matrix has to be handed to it each
        // time. Without one the filter uses its own default.
        if (matrixSet_) f.SetUserMatrix(matrix_);
        f.Sharpen();
        return S_OK;
    }, 0, 0);
    t.method("SetSharpenMatrix", 78, [this, ints](com::DispCall& c) -> HRESULT {
        // nine values; an array of nine is taken too
        int m[9];
        // A single argument is accepted if it is an array of variants; otherwise nine separate
        // values are read.
        if (c.count() == 1 && c.has(0) && c.arg(0).vt() == (VT_ARRAY | VT_VARIANT)) {
            const auto& items = c.arg(0).items();
            if (items.size() != 9) return DISP_E_BADPARAMCOUNT;
            for (int k = 0; k < 9; ++k)
                if (HRESULT hr = items[k].toI4(&m[k]); hr != S_OK) return hr;
        } else if (HRESULT hr = ints(c, 0, 9, m); hr != S_OK) {
            return hr;
        }
        // Values are gathered in m first, so a failure halfway leaves the earlier matrix whole.
        // The matrix belongs to the control and not to the image, so it outlasts a change of
        // picture.
        std::memcpy(matrix_, m, sizeof matrix_);
        matrixSet_ = true;
        return S_OK;
    }, 1, 9);
    img("SetPixel", 79, 3, [](DibImage& i, com::DispCall&, const int* a) { i.SetPixel(a[0], a[1], static_cast<COLORREF>(a[2])); });
    t.method("RGB2HSV", 80, [ints, out](com::DispCall& c) -> HRESULT {
        int a[3], h, s, v;
        if (HRESULT hr = ints(c, 0, 3, a); hr != S_OK) return hr;
        // Hue is in degrees, the other two in percent: 0, 0, 255 gives 240, 100, 100.
        RgbToHsv(a[0], a[1], a[2], &h, &s, &v);
        out(c, 3, h), out(c, 4, s), out(c, 5, v);
        return S_OK;
    }, 6, 6);
    t.method("HSV2RGB", 81, [ints, out](com::DispCall& c) -> HRESULT {
        int a[3], r, g, b;
        if (HRESULT hr = ints(c, 0, 3, a); hr != S_OK) return hr;
        HsvToRgb(a[0], a[1], a[2], &r, &g, &b);
        out(c, 3, r), out(c, 4, g), out(c, 5, b);
        return S_OK;
    }, 6, 6);
    t.method("SplitRGB", 82, [ints, out](com::DispCall& c) -> HRESULT {
        int a[1];
        if (HRESULT hr = ints(c, 0, 1, a); hr != S_OK) return hr;
        // Red sits in the low byte: 0x00332211 gives 0x11, 0x22, 0x33. Masking after the shift
        // also removes copies of the sign bit when the value is negative.
        out(c, 1, a[0] & 0xFF), out(c, 2, (a[0] >> 8) & 0xFF), out(c, 3, (a[0] >> 16) & 0xFF);
        return S_OK;
    }, 4, 4);
    // A whole .BMP file as a byte array, read as Load reads the file; saves
    // a picture that is in memory already a round trip through the disk.
    // The array is taken: one passed by reference is left empty (a large
    // true-colour picture then becomes the image without a copy).
    t.method("LoadBytes", 84, [this](com::DispCall& c) -> HRESULT {
        if (!c.has(0)) return DISP_E_PARAMNOTOPTIONAL;
        Variant& v = c.arg(0);
        // The type is checked before an image object is made or the array is taken, so a wrong
        // argument changes nothing.
        if (v.vt() != (VT_ARRAY | VT_UI1)) return DISP_E_TYPEMISMATCH;
        // An existing object is reused, as in Load, so its handle stays valid.
        DibImage& i = image_ ? *image_ : NewImage();
        i.LoadBytes(v.takeBytes());
        return S_OK;
    }, 1, 1);
    img("CreateMask", 83, 1, [](DibImage& i, com::DispCall&, const int* a) { i.CreateMask(static_cast<COLORREF>(a[0])); });
}
