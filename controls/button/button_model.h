#pragma once
// The push button without a window: properties with their persistence, the
// derived colours, the border, the off-screen picture and the hover, press
// and key handling. The control's window feeds it input and shows what it
// paints.
#include <cstdint>
#include <optional>
#include <string>

#include "controls/button/ovcb_api.h"
#include "imaging/dibimage.h"

namespace ovcb {

using OLE_COLOR = std::uint32_t;

// Shift state bits of the events: 1 Shift, 2 Ctrl, 4 Alt.
constexpr std::int16_t kShiftMask = 1, kCtrlMask = 2, kAltMask = 4;
constexpr int kKeyEnter = 13, kKeySpace = 32, kKeyEscape = 27;

// System colour indices the button uses.
constexpr int COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20;

// Shadow and highlight of one base colour, through HSV.
struct Derived {
    COLORREF shadow, highlight;
};
Derived DeriveColors(COLORREF base);

enum class Border { Raised, Sunken, Flat };
struct BorderInput {
    bool drawOutline, pressed, depressWhenClicked, hovered, popOnHover, hoverIfDefault, containerDefault;
};
Border ChooseBorder(const BorderInput& in);

// Paints fill, frame ring and border into a fresh 24-bit picture of w × h.
void PaintFace(DibImage& pic, int w, int h, Border border, COLORREF frame, COLORREF shadow,
               COLORREF highlight, COLORREF outline);

// What the button needs of its window and container.
class ButtonHost {
public:
    virtual void Invalidate() = 0;
    virtual void SetModified() = 0;
    virtual void SetCapture(bool on) = 0;
    virtual COLORREF SysColor(int index) = 0;
    virtual bool AmbientDisplayAsDefault() = 0;
    virtual bool IsCancelButton() = 0;

    virtual void FireClick() = 0;
    virtual void FireKeyDown(std::int16_t key, std::int16_t shift) = 0;
    virtual void FireKeyUp(std::int16_t key, std::int16_t shift) = 0;
    virtual void FireMouseDown(std::int16_t button, std::int16_t shift, int x, int y) = 0;
    virtual void FireMouseMove(std::int16_t button, std::int16_t shift, int x, int y) = 0;
    virtual void FireMouseUp(std::int16_t button, std::int16_t shift, int x, int y) = 0;

protected:
    ~ButtonHost() = default;
};

// A colour property: the value as set and its resolved COLORREF.
struct ColorProp {
    OLE_COLOR value = 0;
    COLORREF resolved = 0;
};

struct FontDesc {
    std::string name = "MS Sans Serif";
    double size = 8.25;
    bool bold = false, italic = false, underline = false, strikethrough = false;
};

// The caption's look for one paint.
struct CaptionLook {
    bool etched;       // disabled: highlight at (+1, +1), then shadow over it
    COLORREF color;    // enabled caption colour
    COLORREF etchLight, etchDark;
};

class ButtonCore {
public:
    explicit ButtonCore(ButtonHost& host);

    // Defaults of a new control (the persistence table's).
    void InitNew();
    void Load(const PropertyBag& bag);
    void Save(PropertyBag& bag) const;

    // Colour properties.
    enum ColorId { kBack, kText, kHoverText, kHoverBack, kMask, kOutline, kColorCount };
    OLE_COLOR Color(ColorId id) const { return colors_[id].value; }
    COLORREF Resolved(ColorId id) const { return colors_[id].resolved; }
    void SetColor(ColorId id, OLE_COLOR v);

    // Boolean properties.
    enum FlagId { kMaskEnabled, kDrawOutline, kPopOnHover, kEnabled, kDepress, kHoverIfDefault, kTransparentWindow, kFlagCount };
    bool Flag(FlagId id) const { return flags_[id]; }
    void SetFlag(FlagId id, bool v);

    std::int16_t Appearance() const { return appearance_; }
    void SetAppearance(std::int16_t v);
    std::int16_t BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(std::int16_t v);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v);
    const FontDesc& Font() const { return font_; }
    void SetFont(const FontDesc& f);
    void SetForeColor() { host_.SetModified(); }  // reads back 0 always

    // Drawing. frameBack: the container window's background, if known.
    // Rebuilds the picture when needed; false when nothing is to be shown.
    bool PreparePicture(DibImage& pic, int w, int h, std::optional<COLORREF> containerBack);
    CaptionLook CaptionStyle() const;
    void SizeChanged() { redraw_ = true; }
    bool RedrawNeeded() const { return redraw_; }
    COLORREF FrameColor() const { return frame_; }
    Derived NormalColors() const { return normal_; }
    Derived HotColors() const { return hot_; }

    // Input. x, y in pixels of the client area.
    void MouseMove(int x, int y, int clientW, int clientH, bool anyButton, std::int16_t mouseKeyFlags);
    void LeftDown(std::int16_t shift, int x, int y);
    void LeftUp(std::int16_t shift, int x, int y);
    void OtherDown(std::int16_t button, std::int16_t shift, int x, int y);
    void OtherUp(std::int16_t button, std::int16_t shift, int x, int y);
    void KeyDown(int key, std::int16_t shift, bool systemKey);
    void KeyUp(int key, std::int16_t shift, bool systemKey);
    void FocusIn();
    void FocusOut();
    bool Mnemonic(int key);
    void AmbientDisplayAsDefaultChanged();

    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }

private:
    void Changed(bool redraw);
    void Redraw() {
        redraw_ = true;
        host_.Invalidate();
    }
    void ComputeColors(std::optional<COLORREF> containerBack);

    ButtonHost& host_;
    bool initialised_ = false;
    bool redraw_ = true;
    bool colorsStale_ = false;
    bool flags_[kFlagCount] = {true, false, false, false, false, false, false};
    std::int16_t appearance_ = 0, borderStyle_ = 0;
    bool hovered_ = false, pressed_ = false, hotByFocus_ = false, containerDefault_ = false;
    Derived hot_{}, normal_{}, current_{};
    COLORREF frame_ = 0;
    ColorProp colors_[kColorCount];
    std::string caption_;
    FontDesc font_;
};

}  // namespace ovcb
