// The push-button control: a COM class whose object makes a child window
// of its host, paints through an off-screen picture and raises the mouse,
// key and Click events.
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/window.h>

#include "controls/button/button_model.h"
#include "platform/com/control.h"
#include "platform/winui/keystate.h"
#include "platform/winui/prompter.h"
#include "platform/winui/props.h"

namespace ovcb {
namespace {

// Joins a wx window, a COM object and a ButtonCore into one push button. Window events enter
// through ButtonWindow, which passes them to the core inside OvCBControl; the core answers through
// the ButtonHost overrides, which repaint, take the mouse capture or fire events to the sinks.
// Property puts and the font object change that same core. Painting starts at the window, goes to
// the control, and asks the core for a picture and a caption look. Window and control point at
// each other without counting references, so whichever goes first has to clear the other's
// pointer.
constexpr IID IID_OvFont = GuidLiteral("{3C1B9E24-6F0D-4B7A-9D15-2E8A7C4F0B61}");

COLORREF ToColorRef(const wxColour& c) { return RGB(c.Red(), c.Green(), c.Blue()); }
wxColour ToWx(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

// An index outside wx's range gives 0, which is black, and never reaches GetColour.
COLORREF SystemColor(int index) {
    if (index < 0 || index >= wxSYS_COLOUR_MAX) return 0;
    return ToColorRef(wxSystemSettings::GetColour(static_cast<wxSystemColour>(index)));
}

// Shift, Ctrl and Alt as the events report them, from the key state now.
std::int16_t ShiftState() {
    std::int16_t s = 0;
    // The high bit is set while a key is held, so testing 0x8000 ignores whatever else the result
    // carries.
    if (winui::GetAsyncKeyState(winui::VK_SHIFT) & 0x8000) s |= kShiftMask;
    if (winui::GetAsyncKeyState(winui::VK_CONTROL) & 0x8000) s |= kCtrlMask;
    if (winui::GetAsyncKeyState(winui::VK_MENU) & 0x8000) s |= kAltMask;
    return s;
}

// The mouse-key flags of a mouse message: left 1, right 2, Shift 4, Ctrl 8, middle 16.
std::int16_t MouseKeyFlags(const wxMouseEvent& e) {
    // The flags add up: dragging with the left button and Shift held gives 0x01 | 0x04 = 5.
    std::int16_t f = 0;
    if (e.LeftIsDown()) f |= 0x01;
    if (e.RightIsDown()) f |= 0x02;
    if (e.ShiftDown()) f |= 0x04;
    if (e.ControlDown()) f |= 0x08;
    if (e.MiddleIsDown()) f |= 0x10;
    return f;
}

// Virtual key number of a key event: letters and digits as their upper-case
// character, the rest through a small table.
int VirtualKey(const wxKeyEvent& e) {
    const int k = e.GetKeyCode();
    switch (k) {
        case WXK_RETURN:
        // Both Enter keys give one number, so the core cannot tell the keypad's from the main one.
        case WXK_NUMPAD_ENTER: return kKeyEnter;
        case WXK_SPACE: return kKeySpace;
        case WXK_ESCAPE: return kKeyEscape;
        case WXK_TAB: return winui::VK_TAB;
        case WXK_BACK: return winui::VK_BACK;
        case WXK_DELETE: return winui::VK_DELETE;
        case WXK_LEFT: return winui::VK_LEFT;
        case WXK_UP: return winui::VK_UP;
        case WXK_RIGHT: return winui::VK_RIGHT;
        case WXK_DOWN: return winui::VK_DOWN;
        case WXK_SHIFT: return winui::VK_SHIFT;
        case WXK_CONTROL: return winui::VK_CONTROL;
        case WXK_ALT: return winui::VK_MENU;
        default: break;
    }
    // Both numberings run without gaps over the function keys, so the distance from F1 carries
    // over: F5 becomes VK_F1 + 4.
    if (k >= WXK_F1 && k <= WXK_F12) return winui::VK_F1 + (k - WXK_F1);
    // Folds 'a' (97) to 'A' (65). Digits, capitals and codes not handled above fall through
    // unchanged.
    if (k >= 'a' && k <= 'z') return k - 'a' + 'A';
    return k;
}

// The caption font as an automation object, like a form's font: changing
// one of its properties changes the button's font.
class FontObject final : public com::DispatchObject {
public:
    // Id 0 is the default member in OLE automation, which makes Name the value of the font when no
    // member is named.
    explicit FontObject(ButtonCore& core) : DispatchObject(IID_OvFont), core_(core) {
        table()
            .get("Name", 0, [this](com::DispCall& c) { return Get(c, core_.Font().name); })
            .put("Name", 0, [this](com::DispCall& c) { return Put<std::string>(c, &FontDesc::name); })
            .get("Size", 2, [this](com::DispCall& c) { return Get(c, core_.Font().size); })
            .put("Size", 2, [this](com::DispCall& c) { return Put<double>(c, &FontDesc::size); })
            .get("Bold", 3, [this](com::DispCall& c) { return Get(c, core_.Font().bold); })
            .put("Bold", 3, [this](com::DispCall& c) { return Put<bool>(c, &FontDesc::bold); })
            .get("Italic", 4, [this](com::DispCall& c) { return Get(c, core_.Font().italic); })
            .put("Italic", 4, [this](com::DispCall& c) { return Put<bool>(c, &FontDesc::italic); })
            .get("Underline", 5, [this](com::DispCall& c) { return Get(c, core_.Font().underline); })
            .put("Underline", 5, [this](com::DispCall& c) { return Put<bool>(c, &FontDesc::underline); })
            .get("Strikethrough", 6, [this](com::DispCall& c) { return Get(c, core_.Font().strikethrough); })
            .put("Strikethrough", 6, [this](com::DispCall& c) { return Put<bool>(c, &FontDesc::strikethrough); });
    }
    void Detach() { detached_ = true; }

private:
    template <typename T>
    HRESULT Get(com::DispCall& c, const T& v) {
        if (detached_) return E_UNEXPECTED;
        c.setResult(Variant(v));
        return S_OK;
    }
    // Changes one field, picked by a pointer to member, and hands the whole font back to the core
    // through SetFont.
    template <typename T>
    HRESULT Put(com::DispCall& c, T FontDesc::*field) {
        // Tested before core_ is touched, because a caller can hold this object longer than the
        // control that owns the core.
        if (detached_) return E_UNEXPECTED;
        // Work on a copy: if the conversion or the size check fails, the button keeps its old
        // font.
        FontDesc f = core_.Font();
        HRESULT hr;
        // The field's type picks the conversion at compile time; the other branches are discarded,
        // since they would not compile for that field. What is neither string nor double is taken
        // as bool.
        if constexpr (std::is_same_v<T, std::string>) hr = c.value().toString(&(f.*field));
        else if constexpr (std::is_same_v<T, double>) hr = c.value().toR8(&(f.*field));
        else hr = c.value().toBool(&(f.*field));
        if (FAILED(hr)) return hr;
        // Applies to Size alone. Putting 0 or -3 returns DISP_E_OVERFLOW and the former size
        // stays.
        if (std::is_same_v<T, double> && f.size <= 0) return DISP_E_OVERFLOW;
        core_.SetFont(f);
        return S_OK;
    }
    // Not owned: it is a member of the control that made this object.
    ButtonCore& core_;
    bool detached_ = false;
};

class OvCBControl;

// The control's window.
class ButtonWindow final : public wxWindow {
public:
    // The base is default-constructed and so has no native window yet, which lets the background
    // style be set before Create. wxWANTS_CHARS brings Enter and Tab here instead of to dialog
    // navigation. A full repaint on resize is needed because the border and the centred caption
    // move with the size.
    ButtonWindow(wxWindow* parent, const wxPoint& pos, const wxSize& size, OvCBControl* owner)
        : owner_(owner) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);  // no erasing: the picture covers everything
        Create(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
        // Bound after Create, so an event raised during creation does not reach the owner while
        // its window_ is still null.
        Bind(wxEVT_PAINT, &ButtonWindow::OnPaint, this);
        Bind(wxEVT_MOTION, &ButtonWindow::OnMouse, this);
        Bind(wxEVT_LEFT_DOWN, &ButtonWindow::OnMouse, this);
        Bind(wxEVT_LEFT_UP, &ButtonWindow::OnMouse, this);
        Bind(wxEVT_RIGHT_DOWN, &ButtonWindow::OnMouse, this);
        Bind(wxEVT_RIGHT_UP, &ButtonWindow::OnMouse, this);
        Bind(wxEVT_MIDDLE_DOWN, &ButtonWindow::OnMouse, this);
        Bind(wxEVT_MIDDLE_UP, &ButtonWindow::OnMouse, this);
        // wx asserts when a window that loses the capture leaves this event unhandled; an empty
        // handler is enough to count as handling it.
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
        Bind(wxEVT_KEY_DOWN, &ButtonWindow::OnKey, this);
        Bind(wxEVT_KEY_UP, &ButtonWindow::OnKey, this);
        Bind(wxEVT_SET_FOCUS, &ButtonWindow::OnFocus, this);
        Bind(wxEVT_KILL_FOCUS, &ButtonWindow::OnFocus, this);
        Bind(wxEVT_SIZE, &ButtonWindow::OnSize, this);
        Bind(wxEVT_DESTROY, &ButtonWindow::OnDestroy, this);
    }
    bool AcceptsFocus() const override { return true; }
    // Called by the control's destructor. With no owner the handlers stop forwarding, so nothing
    // more reaches the control.
    void Orphan() { owner_ = nullptr; }

private:
    void OnPaint(wxPaintEvent&);
    void OnMouse(wxMouseEvent& e);
    void OnKey(wxKeyEvent& e);
    void OnFocus(wxFocusEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnDestroy(wxWindowDestroyEvent& e);

    // Uncounted, so the window does not keep the control alive. Null once either side has let go;
    // handlers test it before use.
    OvCBControl* owner_;
};

// The COM face of the button and the host of its core. ButtonHost is a private base, so outside
// callers cannot reach the callbacks meant for the core.
class OvCBControl final : public com::ControlObject,
                          public IControlNotify,
                          public IPersistBag,
                          private ButtonHost {
public:
    OvCBControl() : ControlObject(DIID_DOvCB), events_(addEvents(DIID_DOvCBEvents)), core_(*this) {
        core_.InitNew();
        modified_ = false;
        AddColor("BackColor", DISPID_BackColor, ButtonCore::kBack);
        AddShort("Appearance", DISPID_Appearance, &ButtonCore::Appearance, &ButtonCore::SetAppearance);
        AddShort("BorderStyle", DISPID_BorderStyle, &ButtonCore::BorderStyle, &ButtonCore::SetBorderStyle);
        table()
            .get("ForeColor", DISPID_ForeColor, [](com::DispCall& c) {
                // ForeColor reads as 0 whatever was put before.
                c.setResult(Variant(std::int32_t{0}));
                return S_OK;
            })
            .put("ForeColor", DISPID_ForeColor, [this](com::DispCall& c) {
                // The value has to convert to a number, or the put fails, but it is then dropped:
                // SetForeColor takes no argument.
                std::int32_t v;
                if (HRESULT hr = c.value().toI4(&v); FAILED(hr)) return hr;
                core_.SetForeColor();
                return S_OK;
            })
            .get("hWnd", DISPID_HWND, [this](com::DispCall& c) {
                // Zero before CreateControlWindow and again after the host has destroyed the
                // window.
                c.setResult(Variant(static_cast<std::int64_t>(window_ ? winui::IdOf(window_) : 0)));
                return S_OK;
            });
        AddColor("MaskColor", DISPID_MaskColor, ButtonCore::kMask);
        AddFlag("MaskEnabled", DISPID_MaskEnabled, ButtonCore::kMaskEnabled);
        AddFlag("DrawOutline", DISPID_DrawOutline, ButtonCore::kDrawOutline);
        AddFlag("PopOnHover", DISPID_PopOnHover, ButtonCore::kPopOnHover);
        AddColor("TextColor", DISPID_TextColor, ButtonCore::kText);
        AddColor("HoverTextColor", DISPID_HoverTextColor, ButtonCore::kHoverText);
        AddColor("HoverBackColor", DISPID_HoverBackColor, ButtonCore::kHoverBack);
        table()
            .get("Font", DISPID_FONT, [this](com::DispCall& c) {
                // Hands out the same font object on each read, so a caller that sets Font.Size
                // changes this button and not a copy.
                c.setResult(Variant(static_cast<IDispatch*>(font_.get())));
                return S_OK;
            })
            .put("Font", DISPID_FONT, [this](com::DispCall& c) { return PutFont(c); })
            .get("Caption", DISPID_CAPTION, [this](com::DispCall& c) {
                c.setResult(Variant(core_.Caption()));
                return S_OK;
            })
            .put("Caption", DISPID_CAPTION, [this](com::DispCall& c) {
                std::string s;
                if (HRESULT hr = c.value().toString(&s); FAILED(hr)) return hr;
                core_.SetCaption(s);
                return S_OK;
            });
        AddColor("OutlineColor", DISPID_OutlineColor, ButtonCore::kOutline);
        AddFlag("DepressWhenClicked", DISPID_DepressWhenClicked, ButtonCore::kDepress);
        AddFlag("HoverIfDefaultButton", DISPID_HoverIfDefaultButton, ButtonCore::kHoverIfDefault);
        AddFlag("Enabled", DISPID_Enabled, ButtonCore::kEnabled);
        AddFlag("UseTransparentWindow", DISPID_UseTransparentWindow, ButtonCore::kTransparentWindow);
        table()
            .method("Refresh", DISPID_REFRESH, [this](com::DispCall&) {
                // Refresh just marks the window as needing paint; Update paints it before the
                // method returns. Without a window the call still succeeds.
                if (window_) {
                    window_->Refresh();
                    window_->Update();
                }
                return S_OK;
            })
            .method("AboutBox", DISPID_ABOUTBOX, [this](com::DispCall&) {
                // The GUI test compares this text and title word for word.
                winui::MsgBox("Ov_CB Control, Version 1.0", winui::vbOKOnly, "About Ov_CB Control");
                return S_OK;
            });
        // The font object gets the core by reference and counts nothing on the control, so the two
        // do not keep each other alive.
        font_ = com::MakeObject<FontObject>(core_);
    }
    ~OvCBControl() override {
        // A caller may still hold the font object; from here on its puts fail with E_UNEXPECTED.
        font_->Detach();
        if (window_) {
            // Orphan has to come first: releasing the mouse and destroying the window raise
            // events, and these must not reach a control that is half destroyed. It also keeps
            // OnDestroy from calling WindowGone.
            window_->Orphan();
            if (window_->HasCapture()) window_->ReleaseMouse();
            window_->Destroy();
        }
    }

    // IControlNotify and IPersistBag each bring their own IUnknown methods, which ControlObject's
    // versions do not override. These three forwards give every interface of the object one shared
    // count and one identity.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return ControlObject::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return ControlObject::AddRef(); }
    ULONG Release() override { return ControlObject::Release(); }

    // IControl
    HRESULT CreateControlWindow(wxWindow* parent, int x, int y, int w, int h) override {
        if (!parent) return E_INVALIDARG;
        // One window at a time: a second call fails while the first window exists. After the host
        // destroys it, WindowGone clears the pointer and a new one can be made.
        if (window_) return E_UNEXPECTED;
        window_ = new ButtonWindow(parent, wxPoint(x, y), wxSize(w, h), this);
        return S_OK;
    }
    wxWindow* ControlWindow() override { return window_; }

    // IControlNotify
    bool OnMnemonic(int key) override { return core_.Mnemonic(key); }
    void OnAmbientPropertyChange(DISPID id) override {
        // In OLE, DISPID_UNKNOWN says that several properties may have changed at once, so it has
        // to count as a change of this one too.
        if (id == DISPID_AMBIENT_DISPLAYASDEFAULT || id == DISPID_UNKNOWN) core_.AmbientDisplayAsDefaultChanged();
    }

    // IPersistBag
    HRESULT InitNew() override {
        core_.InitNew();
        return S_OK;
    }
    HRESULT Load(const PropertyBag& bag) override {
        core_.Load(bag);
        modified_ = false;
        return S_OK;
    }
    HRESULT Save(PropertyBag& bag) override {
        core_.Save(bag);
        modified_ = false;
        return S_OK;
    }

    // From the window.
    void Paint(wxDC& dc);
    ButtonCore& core() { return core_; }
    // Called from the window's destroy handler, so the destructor does not destroy the window a
    // second time.
    void WindowGone() { window_ = nullptr; }

protected:
    HRESULT QueryOther(REFIID riid, void** ppv) override {
        // The cast matters: each interface sits at its own address inside the object. The two
        // interfaces found here are counted below, while a request passed on to ControlObject
        // returns before that AddRef.
        if (riid == IID_IControlNotify) *ppv = static_cast<IControlNotify*>(this);
        else if (riid == IID_IPersistBag) *ppv = static_cast<IPersistBag*>(this);
        else return ControlObject::QueryOther(riid, ppv);
        AddRef();
        return S_OK;
    }

private:
    void AddColor(const char* name, DISPID id, ButtonCore::ColorId which) {
        table()
            .get(name, id, [this, which](com::DispCall& c) {
                // Goes out as a signed number: 0x8000000F reads as -2147483633.
                c.setResult(Variant(static_cast<std::int32_t>(core_.Color(which))));
                return S_OK;
            })
            .put(name, id, [this, which](com::DispCall& c) {
                // Read as 64 bits so that the signed and unsigned spellings of one colour both
                // work: -2147483633 and 2147483663 each become 0x8000000F. 4294967296 needs a 33rd
                // bit and is refused.
                std::int64_t v;
                if (HRESULT hr = c.value().toI8(&v); FAILED(hr)) return hr;
                if (v < INT32_MIN || v > UINT32_MAX) return DISP_E_OVERFLOW;
                core_.SetColor(which, static_cast<OLE_COLOR>(v));
                return S_OK;
            });
    }
    // The handlers run long after this call has returned, so they capture the flag id by value.
    void AddFlag(const char* name, DISPID id, ButtonCore::FlagId which) {
        table()
            .get(name, id, [this, which](com::DispCall& c) {
                c.setResult(Variant(core_.Flag(which)));
                return S_OK;
            })
            .put(name, id, [this, which](com::DispCall& c) {
                bool v;
                if (HRESULT hr = c.value().toBool(&v); FAILED(hr)) return hr;
                core_.SetFlag(which, v);
                return S_OK;
            });
    }
    // Takes the core's getter and setter as member pointers, so one pair of handlers serves both
    // Appearance and BorderStyle. A value that does not convert to 16 bits fails before the
    // setter; any narrower range is left to the setter.
    void AddShort(const char* name, DISPID id, std::int16_t (ButtonCore::*get)() const,
                  void (ButtonCore::*set)(std::int16_t)) {
        table()
            .get(name, id, [this, get](com::DispCall& c) {
                c.setResult(Variant((core_.*get)()));
                return S_OK;
            })
            .put(name, id, [this, set](com::DispCall& c) {
                std::int16_t v;
                if (HRESULT hr = c.value().toI2(&v); FAILED(hr)) return hr;
                (core_.*set)(v);
                return S_OK;
            });
    }
    // Copies the values out of the given font instead of adopting the object. Later changes to the
    // source do not reach the button, and font_ stays the object that callers already hold.
    HRESULT PutFont(com::DispCall& c) {
        ComPtr<IDispatch> src;
        // Two failures share this line: a value that is no object returns its own error, and a
        // null object, which converts without error, returns E_INVALIDARG.
        if (HRESULT hr = c.value().toDispatch(&src); FAILED(hr) || !src) return FAILED(hr) ? hr : E_INVALIDARG;
        FontDesc f = core_.Font();
        Variant v;
        // A property the source cannot supply leaves the button's present value in place, so a
        // partial font object is accepted. The core gets one SetFont call at the end instead of
        // six.
        if (SUCCEEDED(com::GetProperty(src.get(), "Name", &v))) f.name = v.asString(f.name);
        if (SUCCEEDED(com::GetProperty(src.get(), "Size", &v))) f.size = v.asR8(f.size);
        if (SUCCEEDED(com::GetProperty(src.get(), "Bold", &v))) f.bold = v.asBool();
        if (SUCCEEDED(com::GetProperty(src.get(), "Italic", &v))) f.italic = v.asBool();
        if (SUCCEEDED(com::GetProperty(src.get(), "Underline", &v))) f.underline = v.asBool();
        if (SUCCEEDED(com::GetProperty(src.get(), "Strikethrough", &v))) f.strikethrough = v.asBool();
        core_.SetFont(f);
        return S_OK;
    }
    // Reads a yes/no property of the host's site, by id when name is null and otherwise by looking
    // the name up, which overwrites id. No site, an unknown name and a failed read all count as
    // false.
    bool ReadAmbient(DISPID id, const char* name) {
        IDispatch* site = Site();
        if (!site) return false;
        if (name && FAILED(site->GetIDsOfNames(name, &id))) return false;
        std::vector<Variant> none;
        Variant r;
        if (FAILED(site->Invoke(id, DISPATCH_PROPERTYGET, none, &r, nullptr))) return false;
        return r.asBool();
    }

    // ButtonHost
    void Invalidate() override {
        // Queues a paint without erasing, since the picture covers the whole client area.
        if (window_) window_->Refresh(false);
    }
    void SetModified() override { modified_ = true; }
    void SetCapture(bool on) override {
        if (!window_) return;
        // wx keeps a stack of captures and asserts on a release by a window without one. The
        // HasCapture tests keep the calls paired even if the core asks twice for the same state.
        if (on && !window_->HasCapture()) window_->CaptureMouse();
        if (!on && window_->HasCapture()) window_->ReleaseMouse();
    }
    COLORREF SysColor(int index) override { return SystemColor(index); }
    bool AmbientDisplayAsDefault() override { return ReadAmbient(DISPID_AMBIENT_DISPLAYASDEFAULT, nullptr); }
    // The 0 is a placeholder: the name lookup replaces it before the read.
    bool IsCancelButton() override { return ReadAmbient(0, kAmbientCancel); }
    void FireClick() override { Fire(DISPID_CLICK, {}); }
    void FireKeyDown(std::int16_t key, std::int16_t shift) override { FireKey(DISPID_KEYDOWN, key, shift); }
    void FireKeyUp(std::int16_t key, std::int16_t shift) override { FireKey(DISPID_KEYUP, key, shift); }
    void FireMouseDown(std::int16_t b, std::int16_t s, int x, int y) override { FireMouse(DISPID_MOUSEDOWN, b, s, x, y); }
    void FireMouseMove(std::int16_t b, std::int16_t s, int x, int y) override { FireMouse(DISPID_MOUSEMOVE, b, s, x, y); }
    void FireMouseUp(std::int16_t b, std::int16_t s, int x, int y) override { FireMouse(DISPID_MOUSEUP, b, s, x, y); }

    void Fire(DISPID id, std::vector<Variant> args) {
        // A sink may drop the last reference to us while we fire.
        ComPtr<OvCBControl> keep(this);
        events_.Fire(id, args);
    }
    void FireKey(DISPID id, std::int16_t key, std::int16_t shift) {
        // The key code goes out by reference to this local, so a sink may write to it, but the new
        // value ends here and does not get back to the core.
        Variant code(key);
        Fire(id, {Variant::ByRef(&code), Variant(shift)});
    }
    void FireMouse(DISPID id, std::int16_t b, std::int16_t s, int x, int y) {
        // The coordinates are cast so that the Variant holds a 32-bit integer.
        Fire(id, {Variant(b), Variant(s), Variant(static_cast<std::int32_t>(x)), Variant(static_cast<std::int32_t>(y))});
    }

    com::ConnectionPoint& events_;
    // Members are built in this order: events_ is ready by now, but font_ and window_ are not yet
    // set. The ButtonCore constructor must therefore not call back into its host.
    ButtonCore core_;
    ComPtr<FontObject> font_;
    // Uncounted and owned by wx like any child window. Null before creation and after the host
    // destroys it.
    ButtonWindow* window_ = nullptr;
    DibImage picture_;
    bool modified_ = false;
};

void OvCBControl::Paint(wxDC& dc) {
    if (!window_ || !window_->IsShown()) return;
    const wxSize size = window_->GetClientSize();
    wxWindow* parent = window_->GetParent();
    std::optional<COLORREF> back;
    // back stays empty when the parent has no valid colour, and the core then has to manage
    // without one.
    if (parent && parent->GetBackgroundColour().IsOk()) back = ToColorRef(parent->GetBackgroundColour());
    // When the core returns false nothing is drawn, not even the background.
    if (!core_.PreparePicture(picture_, size.x, size.y, back)) return;

    // A child window cannot be see-through here: start from the parent's
    // background, so the cut corners and masked parts show it.
    wxBitmap canvas(size.x, size.y, 24);
    wxMemoryDC mem(canvas);
    mem.SetBackground(wxBrush(parent ? parent->GetBackgroundColour() : ToWx(core_.FrameColor())));
    mem.Clear();
    picture_.SetPalette(&mem);
    picture_.Draw(&mem, 0, 0, picture_.Width(), picture_.Height());

    const FontDesc& fd = core_.Font();
    wxFontInfo info(fd.size);
    info.FaceName(fd.name).Bold(fd.bold).Italic(fd.italic).Underlined(fd.underline).Strikethrough(fd.strikethrough);
    mem.SetFont(wxFont(info));
    // Without this a text background could be filled in behind the letters and cover the face.
    mem.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxString text = wxString::FromUTF8(core_.Caption());
    const wxSize ext = mem.GetTextExtent(text);
    // Each half is rounded by itself: width 120 and text 35 give 60 - 17 = 43, where (120 - 35) /
    // 2 would give 42. Text wider than the button gets a negative x and is cut at both ends.
    const int x = size.x / 2 - ext.x / 2;  // centred on (left + right) / 2
    const int y = (size.y - ext.y) / 2;
    const CaptionLook look = core_.CaptionStyle();
    if (look.etched) {
        // The light copy goes one pixel right and down and is drawn first; in the other order it
        // would cover parts of the dark strokes.
        mem.SetTextForeground(ToWx(look.etchLight));
        mem.DrawText(text, x + 1, y + 1);
        mem.SetTextForeground(ToWx(look.etchDark));
        mem.DrawText(text, x, y);
    } else {
        mem.SetTextForeground(ToWx(look.color));
        mem.DrawText(text, x, y);
    }
    // The bitmap has to leave the memory DC before it can be drawn on another one.
    mem.SelectObject(wxNullBitmap);
    dc.DrawBitmap(canvas, 0, 0);
}

void ButtonWindow::OnPaint(wxPaintEvent&) {
    // Made even without an owner: on Windows it is this object that marks the area as painted, and
    // without it paint events would keep coming.
    wxPaintDC dc(this);
    if (owner_) owner_->Paint(dc);
}

void ButtonWindow::OnMouse(wxMouseEvent& e) {
    if (!owner_) return;
    ComPtr<OvCBControl> keep(owner_);  // an event handler may release the control
    ButtonCore& core = owner_->core();
    const int x = e.GetX(), y = e.GetY();
    const wxEventType t = e.GetEventType();
    if (t == wxEVT_MOTION) {
        // The core gets the client size with each move, so it can tell when the pointer has left
        // the button, as it can while the mouse is captured.
        const wxSize s = GetClientSize();
        core.MouseMove(x, y, s.x, s.y, e.LeftIsDown() || e.RightIsDown() || e.MiddleIsDown(), MouseKeyFlags(e));
    } else if (t == wxEVT_LEFT_DOWN) {
        // Focus is taken before the press, so the core hears FocusIn ahead of LeftDown.
        if (AcceptsFocus()) SetFocus();
        core.LeftDown(ShiftState(), x, y);
    } else if (t == wxEVT_LEFT_UP) {
        core.LeftUp(ShiftState(), x, y);
    } else if (t == wxEVT_RIGHT_DOWN || t == wxEVT_MIDDLE_DOWN) {
        // Button numbers are 2 for right and 4 for middle, unlike the flags sent with a move,
        // where middle is 16.
        core.OtherDown(t == wxEVT_RIGHT_DOWN ? 2 : 4, ShiftState(), x, y);
    } else {
        // Of the bound mouse events just right-up and middle-up are left here. Binding another one
        // in the constructor would land it in this branch.
        core.OtherUp(t == wxEVT_RIGHT_UP ? 2 : 4, ShiftState(), x, y);
    }
}

void ButtonWindow::OnKey(wxKeyEvent& e) {
    if (!owner_) return;
    ComPtr<OvCBControl> keep(owner_);
    const int vk = VirtualKey(e);
    // wxWANTS_CHARS delivers Tab here on press and release. Neither reaches the core, so sinks
    // hear no key event for it.
    if (vk == winui::VK_TAB) {
        e.Skip();  // leave focus movement to the form
        return;
    }
    // Taken from the event and not from ShiftState, so the modifiers are those of this keystroke.
    const std::int16_t shift = static_cast<std::int16_t>((e.ShiftDown() ? kShiftMask : 0) |
                                                         (e.ControlDown() ? kCtrlMask : 0) |
                                                         (e.AltDown() ? kAltMask : 0));
    // Not skipped, so wx does no further work on the key, such as making a character event from
    // it.
    if (e.GetEventType() == wxEVT_KEY_DOWN) owner_->core().KeyDown(vk, shift, e.AltDown());
    else owner_->core().KeyUp(vk, shift, e.AltDown());
}

void ButtonWindow::OnFocus(wxFocusEvent& e) {
    if (owner_) {
        if (e.GetEventType() == wxEVT_SET_FOCUS) owner_->core().FocusIn();
        else owner_->core().FocusOut();
    }
    // wx does focus work of its own, which needs the event to go on.
    e.Skip();
}

void ButtonWindow::OnSize(wxSizeEvent& e) {
    // The core is told first, so the paint queued next finds it aware of the new size.
    if (owner_) owner_->core().SizeChanged();
    Refresh(false);
    e.Skip();
}

void ButtonWindow::OnDestroy(wxWindowDestroyEvent& e) {
    // A window must not be destroyed while it holds the capture; wx asserts on that.
    if (e.GetEventObject() == this && HasCapture()) ReleaseMouse();
    // The host destroyed the window before letting go of the control.
    if (e.GetEventObject() == this && owner_) owner_->WindowGone();
    owner_ = nullptr;
    e.Skip();
}

// The row that lets COM create the button: its class id, its ProgID and the function that makes an
// OvCBControl.
const com::ClassInfo kClasses[] = {
    {CLSID_OvCB, kProgId, nullptr, "Ov_CB Control", &com::CreateAs<OvCBControl>, true},
};

}  // namespace
}  // namespace ovcb

// Stands outside the namespaces, and can name the table because an unnamed namespace is visible
// throughout its own source file.
TABRELLE_COM_SERVER(ovcb::kClasses)
