#pragma once
// DibImage: one picture kept in one movable block laid out byte for byte as
// a whole .BMP file (file header, information header, colour table, rows
// bottom-up). Loading, saving, capture, drawing, blits, geometry and colour
// operations all work on that block.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/imageload/globalmem.h"

class wxDC;

using COLORREF = std::uint32_t;  // 0x00BBGGRR

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

struct RGBQUAD {
    std::uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

// Luminance in integers: (30 red + 59 green + 11 blue) / 100.
constexpr int Luminance(int r, int g, int b) { return (30 * r + 59 * g + 11 * b) / 100; }

// Colour conversions; hue 0..359, saturation and value 0..100.
void RgbToHsv(int red, int green, int blue, int* hue, int* saturation, int* value);
void HsvToRgb(int hue, int saturation, int value, int* red, int* green, int* blue);

class DibImage {
public:
    // Last-error codes (other values come from the image library).
    static constexpr int kOk = 0;
    static constexpr int kErrAlloc = -50;
    static constexpr int kErrLock = -51;
    static constexpr int kErrFileType = -200;
    static constexpr int kErrNoPicture = -201;
    static constexpr int kErrPalette = -202;
    static constexpr int kErrScanLines = -204;
    static constexpr int kErrAngle = -207;

    // Blit modes.
    static constexpr int kBlitPlain = 0, kBlitMasked = 1, kBlitBlended = 2, kBlitShadowed = 3;
    // "Keep the remembered draw position".
    static constexpr int kKeepPosition = -60000;

    DibImage();
    // Loads the file, then draws it when a device context is given.
    explicit DibImage(const std::string& fileName, wxDC* dc = nullptr, int x = kKeepPosition,
                      int y = kKeepPosition);
    ~DibImage();
    DibImage(const DibImage&) = delete;
    DibImage& operator=(const DibImage&) = delete;

    // Constructors' work, callable on an object: each empties it first.
    bool FromDC(wxDC* dc, int x, int y, int width, int height);  // capture, pixels
    bool CreateBlank(int width, int height, int planes, int bits, COLORREF color);
    bool FromBlock(imageload::HGLOBAL block);  // takes the block over
    void Reset();                              // empty

    // Files.
    bool Load(const std::string& name);
    // A whole .BMP file held in memory, read as Load reads one from disk
    // (taken: a file laid out as the picture's block becomes it without a
    // copy); the picture gets a name of its own. Other formats: kErrFileType.
    bool LoadBytes(std::vector<std::uint8_t>&& bytes);
    int GetFileInfo(const std::string& name, int* width, int* height, int* planes, int* bits, int* colors);
    bool SaveAs(const std::string& name, int type = -1);
    bool Save();
    static int ExtensionType(const std::string& name);

    // Drawing into a device context; sizes and positions in pixels.
    bool Draw(wxDC* dc, int x = kKeepPosition, int y = kKeepPosition, int width = -1, int height = -1);
    bool SetPalette(wxDC* dc);

    // Writes `src` into this picture (modes above).
    bool BlitFrom(const DibImage& src, int x, int y, int mode, int k, int srcX = 0, int srcY = 0,
                  int width = -1, int height = -1);
    bool CloneFrom(const DibImage& src);

    // Areas: -1 is the picture's edge; clamps and orders the corners.
    void NormalizeArea(int& x1, int& y1, int& x2, int& y2, bool* whole = nullptr, bool* atMostHalf = nullptr) const;

    // Geometry.
    bool Crop(int x1, int y1, int x2, int y2);
    bool Scale(int width, int height);
    bool Stretch(int width, int height) { return Scale(width, height); }
    bool InterpolatedScale(int width, int height);
    bool Rotate(int degrees, bool mask = false);
    bool Invert();
    bool Reverse();

    // Colour and pixels.
    int NearestColor(int red, int green, int blue, const RGBQUAD* table, int count);
    static std::vector<RGBQUAD> DefaultPalette(int count);
    static const std::vector<RGBQUAD>& WebPalette();
    bool ChangeFormat(int bits);
    bool MapToBrowserPalette();
    void ReplaceColor(COLORREF from, COLORREF to, int x1 = -1, int y1 = -1, int x2 = -1, int y2 = -1);
    void SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;  // CLR_INVALID (0xFFFFFFFF) outside or without picture
    void FillRect(int x1, int y1, int x2, int y2, COLORREF color);
    void CreateMask(COLORREF color);
    bool HasMask() const { return !mask_.empty(); }

    // State.
    bool IsLoaded() const { return block_ != nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Planes() const { return planes_; }
    int Bits() const { return bits_; }
    int Colors() const { return colors_; }
    int LastError() const { return lastError_; }
    void SetLastError(int code) { lastError_ = code; }
    int FileType() const { return fileType_; }
    const std::string& Name() const { return name_; }
    int DrawX() const { return drawX_; }
    int DrawY() const { return drawY_; }
    int Quality() const { return quality_; }
    void SetQuality(int q) { quality_ = q; }
    int GifTransparentIndex() const { return gifIndex_; }
    bool HasGdiPalette() const { return !gdiPalette_.empty(); }
    const std::vector<RGBQUAD>& GdiPalette() const { return gdiPalette_; }
    // The block (a whole .BMP file) for callers that read it.
    const std::uint8_t* BlockBytes() const;
    std::size_t BlockSize() const;

    // For the filters and other operations on the raw picture.
    static int RowStride(int bits, int width);
    // Pixels of the current block (after the headers and a full colour table).
    std::uint8_t* PixelBits();
    RGBQUAD* ColorTable();  // nullptr above 8 bits
    int TableEntries() const { return bits_ <= 8 ? 1 << bits_ : 0; }
    // Replaces the block with `block` (a whole .BMP file) and re-reads the header.
    void ReplaceBlock(imageload::HGLOBAL block);
    // The reduced palette made when a true-colour picture became a palette one.
    std::vector<RGBQUAD>& ReducedPalette() { return reducedPalette_; }
    bool BuildPalette();
    // The screen palette of a true-colour picture follows its reduced palette.
    void GdiPaletteFromReduced() { gdiPalette_ = reducedPalette_; }
    void FreeCaches();
    // Pixel (x, y from the top) as COLORREF through the table; writes a
    // colour in the picture's own format (nearest entry for 8 bits).
    COLORREF ReadRgb(const std::uint8_t* pixels, const RGBQUAD* table, int x, int y) const;
    void WriteRgb(std::uint8_t* pixels, const RGBQUAD* table, int x, int y, int r, int g, int b);

    // The screen depth that palettes are built for; 0 reads the display.
    static void SetScreenDepthForTests(int bits);
    // The process-wide counter behind "UNNAMED<n>.BMP".
    static void ResetNameCounterForTests(long next = 1);

private:
    void ReadHeader();
    std::vector<RGBQUAD> MedianCutPalette(int count, const std::uint8_t* pixels, int bits, int width, int height);
    std::vector<RGBQUAD> ReducePalette(int count, const std::uint8_t* pixels, int bits, int width, int height);
    bool QuarterTurn(bool clockwise);
    bool RotateAny(int degrees);
    bool NewBlock(std::size_t size, imageload::HGLOBAL* out);
    static void WriteHeaders(std::uint8_t* p, std::size_t fileSize, int width, int height, int planes, int bits,
                             int tableEntries, std::size_t imageSize);

    // Transparency mask: packed 1-bit picture (40-byte header, two entries, rows).
    std::vector<std::uint8_t> mask_;
    int maskMode_ = 3;
    int lastError_ = 0;
    int screenPlanes_ = 1, screenBits_ = 24;
    int colorTableBytes_ = 0;
    std::unique_ptr<std::uint8_t[]> cacheKnown_;
    std::unique_ptr<std::int32_t[]> cacheIndex_;
    int gifIndex_ = -1;
    COLORREF transparentColor_ = 0;
    int drawX_ = 0, drawY_ = 0;
    int quality_ = 50;
    int tiffOption_ = 1;
    int fileType_ = 0;
    std::string name_;
    std::uint32_t rop_ = 0xCC0020;
    int width_ = 0, height_ = 0, planes_ = 0, bits_ = 0, colors_ = 0;
    int reduction_ = 1;
    std::vector<RGBQUAD> gdiPalette_;
    imageload::HGLOBAL block_ = nullptr;
    std::vector<RGBQUAD> reducedPalette_;
};
