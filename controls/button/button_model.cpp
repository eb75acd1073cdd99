/*
 * Keeps the state of a push button and turns it into a picture and events. Load sends the saved
 * values through the setters, which mark the picture out of date and tell the host; input handlers
 * change the hover and press state in a similar way. PreparePicture then rebuilds the derived
 * colours and the face where needed, with ChooseBorder picking the edge and PaintFace drawing it.
 * InitNew or Load has to run first, because the members start with the button disabled. Click goes
 * out through the host on a release, or straight from Mnemonic.
 */
#include "controls/button/button_model.h"

#include <algorithm>

namespace ovcb {

namespace {

COLORREF HsvColor(int h, int s, int v) {
    int r = 0, g = 0, b = 0;
    HsvToRgb(h, s, v, &r, &g, &b);
    return RGB(r, g, b);
}

// Names and defaults as saved, in the order they are saved.
struct ColorEntry {
    const char* name;
    ButtonCore::ColorId id;
    OLE_COLOR def;
};
// The high bit marks a system colour whose index is in the low byte: 0x8000000F is index 15,
// COLOR_BTNFACE, and 0x80000012 is index 18, COLOR_BTNTEXT. Moving rows changes the order Save
// writes; Load looks them up by id.
constexpr ColorEntry kColorEntries[] = {
    {"BackColor", ButtonCore::kBack, 0x8000000F},       {"MaskColor", ButtonCore::kMask, 0x00C0C0C0},
    {"HoverBackColor", ButtonCore::kHoverBack, 0x8000000F}, {"HoverTextColor", ButtonCore::kHoverText, 0x80000012},
    {"TextColor", ButtonCore::kText, 0x80000012},       {"OutlineColor", ButtonCore::kOutline, 0},
};
struct FlagEntry {
    const char* name;
    ButtonCore::FlagId id;
    bool def;
};
constexpr FlagEntry kFlagsBeforeAppearance[] = {
    {"MaskEnabled", ButtonCore::kMaskEnabled, true},
    {"DrawOutline", ButtonCore::kDrawOutline, false},
    {"PopOnHover", ButtonCore::kPopOnHover, true},
};
constexpr FlagEntry kEnabledEntry = {"Enabled", ButtonCore::kEnabled, true};
constexpr FlagEntry kFlagsAfterBorder[] = {
    {"DepressWhenClicked", ButtonCore::kDepress, true},
    {"HoverIfDefaultButton", ButtonCore::kHoverIfDefault, true},
    {"UseTransparentWindow", ButtonCore::kTransparentWindow, false},
};
constexpr std::int16_t kDefaultAppearance = 2, kDefaultBorder = 0;

// A missing name and a value that cannot be converted both give def. The conversion writes to a
// separate variable, so a failed one cannot leak into the result.
template <typename T, typename Conv>
T ReadOr(const PropertyBag& bag, const char* name, T def, Conv conv) {
    const Variant* v = bag.Read(name);
    T out{};
    if (!v || FAILED(conv(*v, &out))) return def;
    return out;
}
// Colours are stored as signed 32-bit values; the cast back restores the same bits, including the
// high bit that SetColor tests.
OLE_COLOR ReadColor(const PropertyBag& bag, const char* name, OLE_COLOR def) {
    return static_cast<OLE_COLOR>(ReadOr<std::int32_t>(bag, name, static_cast<std::int32_t>(def),
                                                       [](const Variant& v, std::int32_t* o) { return v.toI4(o); }));
}
bool ReadBool(const PropertyBag& bag, const char* name, bool def) {
    return ReadOr<bool>(bag, name, def, [](const Variant& v, bool* o) { return v.toBool(o); });
}
std::int16_t ReadShort(const PropertyBag& bag, const char* name, std::int16_t def) {
    return ReadOr<std::int16_t>(bag, name, def, [](const Variant& v, std::int16_t* o) { return v.toI2(o); });
}

}  // namespace

// Saturation and value are percentages, and the casts truncate. Grey 192 has value 75, so the
// shadow gets 18 (from 18.75) and comes out as 45, the highlight 93 (from 93.75) and comes out as
// 237. The cap at 100 keeps bright bases in range.
Derived DeriveColors(COLORREF base) {
    int h = 0, s = 0, v = 0;
    RgbToHsv(GetRValue(base), GetGValue(base), GetBValue(base), &h, &s, &v);
    return {HsvColor(h, s, static_cast<int>(v * 0.25)),
            HsvColor(h, static_cast<int>(s * 0.25), std::min(static_cast<int>(v * 1.25), 100))};
}

Border ChooseBorder(const BorderInput& in) {
    if (in.drawOutline) {
        // Pressing is decided before hover, so a pressed button that does not depress goes flat
        // even under the pointer.
        if (in.pressed) return in.depressWhenClicked ? Border::Sunken : Border::Flat;
        // Hover needs popOnHover to raise the edge; the container's default marking needs
        // hoverIfDefault instead and works without the pointer.
        if ((in.hovered && in.popOnHover) || (in.hoverIfDefault && in.containerDefault)) return Border::Raised;
        return Border::Flat;
    }
    return in.pressed && in.depressWhenClicked ? Border::Sunken : Border::Raised;
}

void PaintFace(DibImage& pic, int w, int h, Border border, COLORREF frame, COLORREF shadow, COLORREF highlight,
               COLORREF outline) {
    // The outermost ring in the frame colour; its corners stay so, which cuts them.
    pic.FillRect(0, 0, w, 0, frame);
    pic.FillRect(0, 0, 0, h, frame);
    pic.FillRect(0, h - 1, w, h - 1, frame);
    pic.FillRect(w - 1, 0, w, h, frame);
    // a is the top and left line, b the bottom and right line, r the pixel inside the top left
    // corner, q the one inside the bottom right, and p the two on the other diagonal, which are in
    // shadow whether raised or sunken.
    COLORREF a, b, p, q, r;
    switch (border) {
        case Border::Raised:
            a = r = highlight;
            b = p = q = shadow;
            break;
        case Border::Sunken:
            a = p = r = shadow;
            b = q = highlight;
            break;
        default:
            a = b = p = q = r = outline;
            break;
    }
    // FillRect includes both end points. At w = 10 the top line covers x 2 to 7, leaving two
    // pixels at each end in the frame colour for the cut corner.
    pic.FillRect(2, 0, w - 3, 0, a);
    pic.FillRect(0, 2, 0, h - 3, a);
    pic.FillRect(2, h - 1, w - 3, h - 1, b);
    pic.FillRect(w - 1, 2, w - 1, h - 3, b);
    pic.SetPixel(1, h - 2, p);
    pic.SetPixel(w - 2, 1, p);
    pic.SetPixel(w - 2, h - 2, q);
    pic.SetPixel(1, 1, r);
}

ButtonCore::ButtonCore(ButtonHost& host) : host_(host) {}

void ButtonCore::InitNew() { Load(PropertyBag{}); }

void ButtonCore::Load(const PropertyBag& bag) {
    if (const Variant* v = bag.Read("Caption")) caption_ = v->asString();
    FontDesc f;
    f.name = bag.Read("FontName") ? bag.Read("FontName")->asString(f.name) : f.name;
    f.size = bag.Read("FontSize") ? bag.Read("FontSize")->asR8(f.size) : f.size;
    f.bold = ReadBool(bag, "FontBold", false);
    f.italic = ReadBool(bag, "FontItalic", false);
    f.underline = ReadBool(bag, "FontUnderline", false);
    f.strikethrough = ReadBool(bag, "FontStrikethrough", false);
    font_ = f;
    // Applied through the setters, in this order.
    for (ColorId id : {kBack, kMask, kHoverBack, kHoverText, kText}) {
        // The result is used without a test for the end, so each id in the loop must have a row in
        // kColorEntries.
        const ColorEntry& e = *std::find_if(std::begin(kColorEntries), std::end(kColorEntries),
                                            [id](const ColorEntry& c) { return c.id == id; });
        SetColor(id, ReadColor(bag, e.name, e.def));
    }
    for (const FlagEntry& e : kFlagsBeforeAppearance) SetFlag(e.id, ReadBool(bag, e.name, e.def));
    SetAppearance(ReadShort(bag, "Appearance", kDefaultAppearance));
    SetBorderStyle(ReadShort(bag, "Border", kDefaultBorder));
    SetFlag(kEnabledEntry.id, ReadBool(bag, kEnabledEntry.name, kEnabledEntry.def));
    SetColor(kOutline, ReadColor(bag, "OutlineColor", 0));
    for (const FlagEntry& e : kFlagsAfterBorder) SetFlag(e.id, ReadBool(bag, e.name, e.def));
}

void ButtonCore::Save(PropertyBag& bag) const {
    bag.Write("_Version", Variant(std::int32_t{0x10000}));  // 1.0
    bag.Write("Caption", Variant(caption_));
    bag.Write("FontName", Variant(font_.name));
    bag.Write("FontSize", Variant(font_.size));
    bag.Write("FontBold", Variant(font_.bold));
    bag.Write("FontItalic", Variant(font_.italic));
    bag.Write("FontUnderline", Variant(font_.underline));
    bag.Write("FontStrikethrough", Variant(font_.strikethrough));
    // The value as set is saved, not the resolved colour, so a system colour is still one after
    // reloading.
    for (const ColorEntry& e : kColorEntries) bag.Write(e.name, Variant(static_cast<std::int32_t>(colors_[e.id].value)));
    for (const FlagEntry& e : kFlagsBeforeAppearance) bag.Write(e.name, Variant(flags_[e.id]));
    bag.Write("Appearance", Variant(appearance_));
    bag.Write(kEnabledEntry.name, Variant(flags_[kEnabled]));
    bag.Write("Border", Variant(borderStyle_));
    for (const FlagEntry& e : kFlagsAfterBorder) bag.Write(e.name, Variant(flags_[e.id]));
}

void ButtonCore::Changed(bool redraw) {
    if (redraw) Redraw();
    host_.SetModified();
}

void ButtonCore::SetColor(ColorId id, OLE_COLOR v) {
    colors_[id].value = v;
    // Resolved here, not at paint time: 0x80000012 becomes SysColor(18), while a value without the
    // high bit is taken as the COLORREF itself.
    colors_[id].resolved = (v & 0x80000000u) ? host_.SysColor(static_cast<int>(v & 0xFF)) : v;
    // Shadows, highlights and the frame follow their base colours.
    if (id == kBack || id == kHoverBack || id == kMask) colorsStale_ = true;
    Changed(true);
}

void ButtonCore::SetFlag(FlagId id, bool v) {
    flags_[id] = v;
    // Switching either way drops the hover, because the mouse and focus handlers return early
    // while disabled and could not clear it.
    if (id == kEnabled) hovered_ = false;
    if (id == kMaskEnabled) colorsStale_ = true;
    Changed(id != kDepress && id != kTransparentWindow);
}

void ButtonCore::SetAppearance(std::int16_t v) {
    appearance_ = v;
    Changed(true);
}

void ButtonCore::SetBorderStyle(std::int16_t v) {
    borderStyle_ = v;
    Changed(true);
}

void ButtonCore::SetCaption(const std::string& v) {
    caption_ = v;
    Changed(true);
}

void ButtonCore::SetFont(const FontDesc& f) {
    font_ = f;
    Changed(true);
}

void ButtonCore::ComputeColors(std::optional<COLORREF> containerBack) {
    normal_ = DeriveColors(Resolved(kBack));
    hot_ = DeriveColors(Resolved(kHoverBack));
    // While masking, the ring takes the mask colour so that it matches what CreateMask is given;
    // otherwise it takes the container's background to blend in, or the mask colour when that is
    // unknown.
    frame_ = flags_[kMaskEnabled] ? Resolved(kMask) : containerBack.value_or(Resolved(kMask));
}

// The core keeps flags but not the picture, so the caller has to pass the same pic each time. When
// nothing changed, its old content stands and the result tells whether there is one.
bool ButtonCore::PreparePicture(DibImage& pic, int w, int h, std::optional<COLORREF> containerBack) {
    if (!initialised_ || colorsStale_) {
        ComputeColors(containerBack);
        initialised_ = true;
        colorsStale_ = false;
    }
    if (!redraw_) return pic.IsLoaded();
    const bool hot = hovered_ || (flags_[kHoverIfDefault] && containerDefault_);
    current_ = hot ? hot_ : normal_;
    // An empty size or a failed CreateBlank returns with redraw_ still set, so the next call tries
    // again.
    if (w <= 0 || h <= 0 || !pic.CreateBlank(w, h, 1, 24, hot ? Resolved(kHoverBack) : Resolved(kBack))) return false;
    const Border border = ChooseBorder({flags_[kDrawOutline], pressed_, flags_[kDepress], hovered_, flags_[kPopOnHover],
                                        flags_[kHoverIfDefault], containerDefault_});
    PaintFace(pic, w, h, border, frame_, current_.shadow, current_.highlight, Resolved(kOutline));
    if (flags_[kMaskEnabled]) pic.CreateMask(Resolved(kMask));
    redraw_ = false;
    return true;
}

CaptionLook ButtonCore::CaptionStyle() const {
    return {!flags_[kEnabled], hovered_ ? Resolved(kHoverText) : Resolved(kText), host_.SysColor(COLOR_BTNHIGHLIGHT),
            host_.SysColor(COLOR_BTNSHADOW)};
}

void ButtonCore::MouseMove(int x, int y, int clientW, int clientH, bool anyButton, std::int16_t mouseKeyFlags) {
    if (!flags_[kEnabled]) return;
    const bool inside = x >= 0 && x <= clientW && y >= 0 && y <= clientH;
    // Capture is held while the pointer is inside, so that the move leaving the client area still
    // arrives and can end the hover.
    host_.SetCapture(inside);
    if (inside != hovered_) {
        // Entering with a button held counts as a press, which lets a drag out and back still end
        // in a click.
        if (inside && anyButton) pressed_ = true;
        hovered_ = inside;
        if (!inside) pressed_ = false;
        Redraw();
    }
    host_.FireMouseMove(0, mouseKeyFlags, x, y);
}

void ButtonCore::LeftDown(std::int16_t shift, int x, int y) {
    if (!flags_[kEnabled]) return;
    if (!pressed_) {
        pressed_ = true;
        Redraw();
    }
    host_.FireMouseDown(1, shift, x, y);
}

void ButtonCore::LeftUp(std::int16_t shift, int x, int y) {
    if (!flags_[kEnabled]) return;
    // Both states are cleared before Click is fired, so a handler that calls back finds the button
    // released. Click comes before MouseUp.
    if (pressed_) {
        pressed_ = false;
        hovered_ = false;
        Redraw();
        host_.FireClick();
    }
    host_.FireMouseUp(1, shift, x, y);
}

void ButtonCore::OtherDown(std::int16_t button, std::int16_t shift, int x, int y) {
    if (flags_[kEnabled]) host_.FireMouseDown(button, shift, x, y);
}

void ButtonCore::OtherUp(std::int16_t button, std::int16_t shift, int x, int y) {
    if (flags_[kEnabled]) host_.FireMouseUp(button, shift, x, y);
}

void ButtonCore::KeyDown(int key, std::int16_t shift, bool systemKey) {
    if (!flags_[kEnabled]) return;
    // A held key repeats KeyDown; the pressed_ test limits the repaint to the first one, while the
    // event goes out each time.
    if (!systemKey && (key == kKeyEnter || key == kKeySpace) && !pressed_) {
        pressed_ = true;
        Redraw();
    }
    host_.FireKeyDown(static_cast<std::int16_t>(key), shift);
}

void ButtonCore::KeyUp(int key, std::int16_t shift, bool systemKey) {
    if (!flags_[kEnabled]) return;
    // The click waits for the release and needs an earlier press, so a key that went down
    // elsewhere gives KeyUp alone.
    if (!systemKey && (key == kKeyEnter || key == kKeySpace) && pressed_) {
        pressed_ = false;
        Redraw();
        host_.FireClick();
    }
    host_.FireKeyUp(static_cast<std::int16_t>(key), shift);
}

void ButtonCore::FocusIn() {
    if (!flags_[kEnabled] || hovered_) return;
    hovered_ = hotByFocus_ = true;
    Redraw();
}

void ButtonCore::FocusOut() {
    if (!flags_[kEnabled] || !hovered_) return;
    hovered_ = hotByFocus_ = false;
    Redraw();
}

bool ButtonCore::Mnemonic(int key) {
    if (!flags_[kEnabled]) return false;
    if (hotByFocus_ && (key == kKeyEnter || key == kKeySpace)) {
        host_.FireClick();
        return true;
    }
    // Asked afresh, since the answer decides for every key but Esc: a default button takes them,
    // letters included.
    containerDefault_ = host_.AmbientDisplayAsDefault();
    // Esc belongs to the form's cancel button only.
    const bool take = key == kKeyEscape ? host_.IsCancelButton() : containerDefault_;
    if (take) host_.FireClick();
    return take;
}

void ButtonCore::AmbientDisplayAsDefaultChanged() {
    if (!initialised_) return;
    const bool now = host_.AmbientDisplayAsDefault();
    if (now == containerDefault_) return;
    containerDefault_ = now;
    Redraw();
}

}  // namespace ovcb
