// The hot-key bar control: two rows of push buttons (made through COM, as
// any host makes them) with caption boxes, laid out by the bar's model.
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "controls/button/ovcb_api.h"
#include "controls/hotkeybar/hotkeybar_model.h"
#include "platform/com/control.h"
#include "platform/winui/keystate.h"
#include "platform/winui/prompter.h"
#include "platform/winui/twips.h"

namespace dravik {
namespace {

// Hosts find the class, its default interface and its events by these ids, so a changed id cuts
// off programs built against the old one.
constexpr CLSID CLSID_ucDravik = GuidLiteral("{350AAFAB-EDC0-47E5-AD39-C358ECE32A60}");
constexpr IID IID_ucDravik = GuidLiteral("{96349EBE-D506-4A0F-B86C-835034BCFD62}");
constexpr IID DIID_ucDravikEvents = GuidLiteral("{46762F6A-0A4F-4785-AF2E-CCF4765686F1}");
constexpr IID IID_ButtonSite = GuidLiteral("{5A0D3E71-2B4C-4F19-8C7E-91D3A6B2E405}");

// A host bound at compile time calls by number and not by name, so a number must stay with its
// member. Event numbers belong to their own interface and may be small without clashing.
enum : DISPID {
    DISPID_ButtonCaption = 0x60030003,
    DISPID_ButtonURL = 0x60030004,
    DISPID_Height = 0x68030002,
    DISPID_ButtonEnabled = 0x68030001,
    DISPID_PositionBaseControls = 0x6003001b,
    DISPID_LayoutNormal = 0x6003001d,
    DISPID_LayoutCTRL_Only = 0x6003001e,
    DISPID_LayoutALT_Only = 0x6003001f,
    DISPID_SetButton = 0x60030020,
    // Events.
    DISPID_ButtonClicked = 1,
    DISPID_SizeChanged = 2,
    DISPID_OnError = 3,
    DISPID_ManageHotKeys = 4,
    DISPID_FinishedNormalLayout = 5,
};

constexpr std::uint32_t kSysButtonFace = 0x8000000F, kSysButtonText = 0x80000012;
constexpr double kDesignPoints = 6.6, kRunPoints = 7;
constexpr const char* kFontName = "MS Sans Serif";

wxFont BarFont(double points) { return wxFont(wxFontInfo(points).FaceName(kFontName)); }

// The site each button reads its ambient properties from: never the
// default button, and its cancel flag as the bar's model holds it.
class ButtonSite final : public com::DispatchObject {
public:
    // Keeps a plain pointer into the model, so the part must not move or end while the button may
    // still ask. The lambda reads the flag at each query, so a change in the model shows at the
    // next one.
    explicit ButtonSite(const ButtonPart* part) : DispatchObject(IID_ButtonSite) {
        table()
            .get("DisplayAsDefault", ovcb::DISPID_AMBIENT_DISPLAYASDEFAULT, [](com::DispCall& c) {
                c.setResult(Variant(false));
                return S_OK;
            })
            .get(ovcb::kAmbientCancel, 1, [part](com::DispCall& c) {
                c.setResult(Variant(part->cancel));
                return S_OK;
            });
    }
};

// Where a button's event comes from.
struct Origin {
    // For parts other than key buttons and caption boxes row and index stay 0 and are not read.
    // Both count from 0, unlike the key numbers hosts see.
    PartKind kind;
    int row = 0, index = 0;
};

class BarControl;

// Receives one button's events.
class ButtonSink final : public com::DispatchObject {
public:
    // The button can hold its sink longer than the bar lives, so the link back is a plain pointer
    // that Detach clears; later events then end in the sink.
    ButtonSink(BarControl* bar, Origin origin);
    void Detach() { bar_ = nullptr; }

private:
    BarControl* bar_;
};

// One push button of the bar, as the bar holds it.
struct Button {
    ComPtr<IControl> control;
    ComPtr<IDispatch> disp;
    ComPtr<ButtonSink> sink;
    ComPtr<ButtonSite> site;
    DWORD cookie = 0;
    // What was last pushed into it.
    std::string caption;
    // Starts as MakeButton sets the control, so the first SyncButton puts a value only where the
    // model differs.
    bool enabled = true;
};

class BarWindow final : public wxWindow {
public:
    BarWindow(wxWindow* parent, const wxPoint& pos, const wxSize& size, BarControl* owner);
    void Orphan() { owner_ = nullptr; }

private:
    BarControl* owner_;
};

// Joins the model to COM and to real windows. A COM member or a mouse input runs a model
// operation, the operation calls back through the private BarHost methods for measures, focus and
// events, and Sync then copies the model's parts into the windows. The layout state is held by the
// model; the windows are its picture.
class BarControl final : public com::ControlObject, private BarHost {
public:
    // The model gets a reference to an object still being built; its constructor only stores it
    // and calls no host method.
    BarControl()
        : ControlObject(IID_ucDravik),
          events_(addEvents(DIID_ucDravikEvents)),
          propertyChanges_(addEvents(IID_IPropertyNotifySink)),
          model_(*this) {
        table()
            .method("ButtonCaption", DISPID_ButtonCaption, [this](com::DispCall& c) {
                return TextMember(c, &BarModel::ButtonCaption);
            }, 2, 2)
            .method("ButtonURL", DISPID_ButtonURL, [this](com::DispCall& c) {
                return TextMember(c, &BarModel::ButtonURL);
            }, 2, 2)
            .get("Height", DISPID_Height, [this](com::DispCall& c) {
                c.setResult(Variant(model_.BarHeight()));
                return S_OK;
            })
            .put("Height", DISPID_Height, [this](com::DispCall& c) {
                std::int16_t v;
                if (HRESULT hr = c.value().toI2(&v); FAILED(hr)) return hr;
                if (window_) {
                    window_->SetSize(wxSize(window_->GetSize().x, static_cast<int>(winui::TwipsToPixelsY(v))));
                    window_->Refresh();
                }
                propertyChanges_.Fire(DISPID_PropertyOnChanged, {Variant(static_cast<std::int32_t>(DISPID_Height))});
                return S_OK;
            })
            .get("ButtonEnabled", DISPID_ButtonEnabled, [this](com::DispCall& c) {
                std::int16_t type, num;
                if (HRESULT hr = Args(c, &type, &num); FAILED(hr)) return hr;
                bool on = false;
                // Done mirrors the model and stores the HRESULT in hr_, so the result is set just
                // when the call did not overflow.
                if (Done(model_.ButtonEnabled(type, num, &on))) c.setResult(Variant(on));
                return hr_;
            }, 2, 2)
            .method("PositionBaseControls", DISPID_PositionBaseControls, [this](com::DispCall&) {
                return Run(model_.PositionBaseControls());
            })
            .method("LayoutNormal", DISPID_LayoutNormal, [this](com::DispCall&) { return Run(model_.LayoutNormal()); })
            .method("LayoutCTRL_Only", DISPID_LayoutCTRL_Only, [this](com::DispCall&) {
                return Run(model_.LayoutCtrlOnly());
            })
            .method("LayoutALT_Only", DISPID_LayoutALT_Only, [this](com::DispCall&) {
                return Run(model_.LayoutAltOnly());
            })
            .method("SetButton", DISPID_SetButton, [this](com::DispCall& c) {
                std::int16_t type, num;
                std::string text, url;
                // Arguments 0 to 3 are row, key number, caption and URL. They are converted before
                // the model is touched, so a bad one changes nothing.
                if (HRESULT hr = Args(c, &type, &num); FAILED(hr)) return hr;
                if (HRESULT hr = c.str(2, &text); FAILED(hr)) return hr;
                if (HRESULT hr = c.str(3, &url); FAILED(hr)) return hr;
                return Run(model_.SetButton(type, num, text, url));
            }, 4, 4);
    }
    ~BarControl() override { Close(); }


    HRESULT CreateControlWindow(wxWindow* parent, int x, int y, int w, int h) override;
    wxWindow* ControlWindow() override { return window_; }

    // From the window and the buttons.
    void Input(Origin o, dravik::Input input, int code);
    void Painted();
    // The toolkit is already destroying the window here. Clearing the pointer first keeps Close
    // from destroying it a second time.
    void WindowGone() {
        window_ = nullptr;
        Close();
    }

protected:

private:
    // --- BarHost
    double TextWidth(const std::string& s) override { return Measure(s).x * static_cast<double>(PxX()); }
    double TextHeight(const std::string& s) override { return Measure(s).y * static_cast<double>(PxY()); }
    int PxX() override { return winui::TwipsPerPixelX(); }
    int PxY() override { return winui::TwipsPerPixelY(); }
    int FrameHeightPixels() override {
        int fy = wxSystemSettings::GetMetric(wxSYS_FRAMESIZE_Y, window_);
        return fy > 0 ? fy : 4;
    }
    bool Appearance3D() override { return true; }
    double BarWidth() override { return window_ ? window_->GetClientSize().x * static_cast<double>(PxX()) : 0; }
    void SetBarHeight(double twips) override {
        if (window_)
            window_->SetSize(wxSize(window_->GetSize().x, static_cast<int>(winui::TwipsToPixelsY(twips))));
    }
    void Redraw() override {
        // Needed first, so that the repaint shows the places and flags the layout has just set.
        Sync();
        if (window_) window_->Refresh();
    }
    void FocusCtrlBase() override {
        // The layout may have just shown or moved the button, so its window has to be brought up
        // to date before it can take the focus.
        Sync();
        wxWindow* w = ctrlBase_.control ? ctrlBase_.control->ControlWindow() : nullptr;
        // Runs inside the model's Trap, which turns this into an OnError event.
        if (!w) throw BarError{5, "Invalid procedure call or argument"};
        // A bar that is not on screen (its band hidden, its window not shown
        // yet) leaves the focus where it is: there is nothing to report.
        if (!w->IsShownOnScreen()) return;
        w->SetFocus();
    }
    void StartLayoutTimer() override {
        // A running timer is left alone, so repeated presses do not push its next tick back.
        if (!layoutTimer_.IsRunning()) layoutTimer_.Start(125);
    }
    void ShowIllegalTypeMessage() override {
        winui::MsgBox(kIllegalTypeText, winui::vbOKOnly | winui::vbCritical, kIllegalTypeTitle);
    }
    void FinishedNormalLayout() override { Fire(DISPID_FinishedNormalLayout, {}); }
    void SizeChanged() override { Fire(DISPID_SizeChanged, {}); }
    void OnError(std::int16_t number, const std::string& description) override {
        Sync();
        // Named locals, because the event passes them by reference and they must last until Fire
        // returns.
        Variant n(number), d(description);
        Fire(DISPID_OnError, {Variant::ByRef(&n), Variant::ByRef(&d)});
    }

    wxSize Measure(const std::string& s) {
        if (!window_) return {0, 0};
        wxClientDC dc(window_);
        dc.SetFont(window_->GetFont());
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(wxString::FromUTF8(s), &w, &h);
        return {w, std::max<int>(h, dc.GetCharHeight())};
    }

    void Fire(DISPID id, std::vector<Variant> args) {
        // A handler may release the last outside reference to the bar; this one keeps the object
        // alive until the call returns.
        ComPtr<BarControl> keep(this);
        events_.Fire(id, args);
    }
    HRESULT Args(com::DispCall& c, std::int16_t* type, std::int16_t* num) {
        if (HRESULT hr = c.i2(0, type); FAILED(hr)) return hr;
        return c.i2(1, num);
    }
    // Mirrors the model into the windows, then answers as a trapped member does.
    HRESULT Run(Outcome o) {
        Sync();
        // Errors already sent to OnError count as Done, so the caller gets S_OK for them.
        return o == Outcome::Done ? S_OK : DISP_E_OVERFLOW;
    }
    bool Done(Outcome o) {
        hr_ = Run(o);
        return o == Outcome::Done;
    }
    HRESULT TextMember(com::DispCall& c, Outcome (BarModel::*fn)(int, int, std::string*)) {
        std::int16_t type, num;
        if (HRESULT hr = Args(c, &type, &num); FAILED(hr)) return hr;
        std::string s;
        if (Done((model_.*fn)(type, num, &s))) c.setResult(Variant(s));
        return hr_;
    }

    bool MakeButton(Button* b, const ButtonPart* part, Origin origin, bool key);
    void CopyKeyProperties(const Button& from, const Button& to);
    void Sync();
    void SyncButton(Button& b, const ButtonPart& part);
    void Place(wxWindow* w, const Part& p);
    void ClickKey(int row, int index);
    void OnLayoutTimer();
    void OnLabelTimer();
    void HoverBox(int row, int index);
    void SetBoxLook(wxTextCtrl* box, bool hover);
    void Close();

    com::ConnectionPoint& events_;
    com::ConnectionPoint& propertyChanges_;
    // Stands before the buttons so that it is destroyed after them: their sites point into it.
    BarModel model_;
    HoverLabels hover_;
    BarWindow* window_ = nullptr;
    Button ctrlBase_, altBase_;
    Button keyButtons_[2][kKeys];
    // Owned by window_ as its children, so these pointers hold only while window_ is set.
    wxTextCtrl* boxes_[2][kKeys] = {};
    wxStaticText* topPlus_ = nullptr;
    wxStaticText* bottomPlus_ = nullptr;
    wxTimer layoutTimer_, labelTimer_;
    wxColour normalColor_;
    bool paintPending_ = false;
    HRESULT hr_ = S_OK;
};

// Each handler passes on the origin given at creation, which is how the bar tells its 26 buttons
// apart. After Detach it still answers S_OK but does nothing.
ButtonSink::ButtonSink(BarControl* bar, Origin origin) : DispatchObject(ovcb::DIID_DOvCBEvents), bar_(bar) {
    table()
        .method("Click", ovcb::DISPID_CLICK, [this, origin](com::DispCall&) {
            if (bar_) bar_->Input(origin, Input::Click, 0);
            return S_OK;
        })
        .method("MouseDown", ovcb::DISPID_MOUSEDOWN, [this, origin](com::DispCall& c) {
            if (bar_) bar_->Input(origin, Input::Press, c.arg(0).asI4());
            return S_OK;
        })
        .method("MouseUp", ovcb::DISPID_MOUSEUP, [this, origin](com::DispCall& c) {
            if (bar_) bar_->Input(origin, Input::Release, c.arg(0).asI4());
            return S_OK;
        });
}

BarWindow::BarWindow(wxWindow* parent, const wxPoint& pos, const wxSize& size, BarControl* owner) : owner_(owner) {
    Create(parent, wxID_ANY, pos, size, wxBORDER_NONE);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetFont(BarFont(kDesignPoints));
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        // Has to be made even though nothing is drawn, since on Windows it marks the area as
        // painted; without it paint messages would keep coming.
        wxPaintDC dc(this);
        if (owner_) owner_->Painted();
    });
    auto press = [this](wxMouseEvent& e) {
        // Reads the state of both buttons, so pressing one while the other is held gives 1 + 2 =
        // 3, which Decide answers with nothing.
        const int code = (e.LeftIsDown() ? 1 : 0) | (e.RightIsDown() ? 2 : 0);
        if (owner_) owner_->Input({PartKind::Background}, Input::Press, code);
        e.Skip();
    };
    Bind(wxEVT_LEFT_DOWN, press);
    Bind(wxEVT_RIGHT_DOWN, press);
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        // Destroy events of child windows climb up to this handler too; the test keeps them from
        // reaching WindowGone.
        if (e.GetEventObject() == this && owner_) owner_->WindowGone();
        owner_ = nullptr;
        e.Skip();
    });
}

// The order matters: the site comes before the window, so the button can ask for its ambient
// values from the start, and the sink comes last, so nothing fired while the design values are put
// reaches the bar. The control starts at one pixel, and Sync gives it its real place. False means
// the control or its window could not be made.
bool BarControl::MakeButton(Button* b, const ButtonPart* part, Origin origin, bool key) {
    if (FAILED(CoCreateInstance(ovcb::CLSID_OvCB, nullptr, CLSCTX_INPROC_SERVER, IID_IControl, b->control.put_void())))
        return false;
    b->control.As(IID_IDispatch, &b->disp);
    b->site = com::MakeObject<ButtonSite>(part);
    b->control->SetSite(static_cast<IDispatch*>(b->site.get()));
    if (FAILED(b->control->CreateControlWindow(window_, 0, 0, 1, 1))) return false;
    IDispatch* d = b->disp.get();
    Variant font;
    if (SUCCEEDED(com::GetProperty(d, "Font", &font)) && font.asDispatch()) {
        com::PutProperty(font.asDispatch().get(), "Name", Variant(kFontName));
        com::PutProperty(font.asDispatch().get(), "Size", Variant(kDesignPoints));
    }
    // The key flag separates the two sorts of button: keys pop up, change colour on hover and sink
    // when clicked, while the base buttons keep one look.
    const std::pair<const char*, Variant> design[] = {
        {"BackColor", Variant(kSysButtonFace)},
        {"MaskColor", Variant(std::uint32_t{0x00C0C0C0})},
        {"HoverBackColor", Variant(key ? std::uint32_t{0x00FF8080} : kSysButtonFace)},
        {"HoverTextColor", Variant(kSysButtonText)},
        {"TextColor", Variant(kSysButtonText)},
        {"OutlineColor", Variant(std::uint32_t{0})},
        {"MaskEnabled", Variant(false)},
        {"DrawOutline", Variant(true)},
        {"PopOnHover", Variant(key)},
        {"Appearance", Variant(std::int16_t{2})},
        {"Enabled", Variant(true)},
        {"BorderStyle", Variant(std::int16_t{0})},
        {"DepressWhenClicked", Variant(key)},
        {"HoverIfDefaultButton", Variant(false)},
        {"UseTransparentWindow", Variant(false)},
    };
    for (const auto& [name, value] : design) com::PutProperty(d, name, value);
    b->sink = com::MakeObject<ButtonSink>(this, origin);
    com::Advise(b->control.get(), ovcb::DIID_DOvCBEvents, static_cast<IDispatch*>(b->sink.get()), &b->cookie);
    return true;
}

void BarControl::CopyKeyProperties(const Button& from, const Button& to) {
    static const char* const kCopied[] = {"BackColor", "DepressWhenClicked", "DrawOutline", "Enabled",
                                          "HoverBackColor", "HoverTextColor", "MaskColor", "MaskEnabled",
                                          "OutlineColor", "PopOnHover", "TextColor"};
    for (const char* name : kCopied) {
        Variant v;
        if (SUCCEEDED(com::GetProperty(from.disp.get(), name, &v))) com::PutProperty(to.disp.get(), name, v);
    }
}

HRESULT BarControl::CreateControlWindow(wxWindow* parent, int x, int y, int w, int h) {
    if (!parent) return E_INVALIDARG;
    if (window_) return E_UNEXPECTED;
    // Comes first, because the buttons, labels and boxes are its children and the model measures
    // text with its font.
    window_ = new BarWindow(parent, wxPoint(x, y), wxSize(w, h), this);
    layoutTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnLayoutTimer(); });
    labelTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnLabelTimer(); });

    // The parts as the form holds them at design time.
    if (!MakeButton(&ctrlBase_, &model_.ctrlBase, {PartKind::CtrlBase}, false) ||
        !MakeButton(&altBase_, &model_.altBase, {PartKind::AltBase}, false))
        return REGDB_E_CLASSNOTREG;
    // The first key of each row must exist before the rest, as they copy its properties below.
    for (int row : {kCtrlRow, kAltRow}) {
        Button& b = keyButtons_[row][0];
        if (!MakeButton(&b, &model_.keys[row][0].button, {PartKind::KeyButton, row, 0}, true))
            return REGDB_E_CLASSNOTREG;
    }
    for (auto [part, label] : {std::pair{&topPlus_, "+"}, std::pair{&bottomPlus_, "+"}}) {
        *part = new wxStaticText(window_, wxID_ANY, label);
        (*part)->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
            Input({PartKind::PlusLabel}, Input::Press, 2);
            e.Skip();
        });
    }
    for (int row : {kCtrlRow, kAltRow})
        for (int i = 0; i < kKeys; ++i) {
            auto* box = new wxTextCtrl(window_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                       wxTE_READONLY | wxBORDER_NONE);
            box->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
            box->SetFont(BarFont(kDesignPoints));
            box->Hide();
            box->DisableFocusFromKeyboard();
            const Origin o{PartKind::CaptionBox, row, i};
            auto mouse = [this, o, box](wxMouseEvent& e) {
                e.Skip();
                const wxEventType t = e.GetEventType();
                if (t == wxEVT_MOTION) return Input(o, dravik::Input::Move, 0);
                const int code = (e.LeftIsDown() ? 1 : 0) | (e.RightIsDown() ? 2 : 0);
                const bool press = t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN;
                Input(o, press ? dravik::Input::Press : dravik::Input::Release, code);
                // The click is made up here: a left release inside the box counts as one, while a
                // release after dragging out does not.
                if (t == wxEVT_LEFT_UP && box->GetClientRect().Contains(e.GetPosition()))
                    Input(o, dravik::Input::Click, 0);
            };
            for (auto t : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION})
                box->Bind(t, mouse);
            boxes_[row][i] = box;
        }

    // Initialisation: base row in the design font, then 7 points for the keys.
    Outcome o = model_.Initialise([this] { window_->SetFont(BarFont(kRunPoints)); });
    for (int i = 1; i < kKeys; ++i)
        for (int row : {kCtrlRow, kAltRow}) {
            Button& b = keyButtons_[row][i];
            if (!MakeButton(&b, &model_.keys[row][i].button, {PartKind::KeyButton, row, i}, true))
                return REGDB_E_CLASSNOTREG;
            CopyKeyProperties(keyButtons_[row][0], b);
        }
    Variant fore;
    com::GetProperty(keyButtons_[kCtrlRow][0].disp.get(), "ForeColor", &fore);
    // An OLE colour holds red in the low byte and blue in the third: 0x00FF8080 gives red 0x80,
    // green 0x80 and blue 0xFF.
    const std::uint32_t c = static_cast<std::uint32_t>(fore.asI4());
    normalColor_ = wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    Sync();
    return o == Outcome::Done ? S_OK : DISP_E_OVERFLOW;
}

void BarControl::Place(wxWindow* w, const Part& p) {
    // Twips become whole pixels here: 225 at 15 twips a pixel makes 15, and the cast drops any
    // fraction.
    w->SetSize(static_cast<int>(winui::TwipsToPixelsX(p.r.left)), static_cast<int>(winui::TwipsToPixelsY(p.r.top)),
               static_cast<int>(winui::TwipsToPixelsX(p.r.width)), static_cast<int>(winui::TwipsToPixelsY(p.r.height)));
    w->Show(p.visible);
}

void BarControl::SyncButton(Button& b, const ButtonPart& part) {
    // Sync can run from OnError while Initialise is still at work, when the keys after the first
    // of each row are not made yet.
    if (!b.control) return;
    // Caption and Enabled go through COM, so they are sent just when they differ from the last
    // value; place and visibility are set on each call.
    if (b.caption != part.caption) {
        b.caption = part.caption;
        com::PutProperty(b.disp.get(), "Caption", Variant(part.caption));
    }
    if (b.enabled != part.enabled) {
        b.enabled = part.enabled;
        com::PutProperty(b.disp.get(), "Enabled", Variant(part.enabled));
    }
    if (wxWindow* w = b.control->ControlWindow()) Place(w, part);
}

void BarControl::Sync() {
    if (!window_) return;
    SyncButton(ctrlBase_, model_.ctrlBase);
    SyncButton(altBase_, model_.altBase);
    Place(topPlus_, model_.topPlus);
    Place(bottomPlus_, model_.bottomPlus);
    for (int row : {kCtrlRow, kAltRow})
        for (int i = 0; i < kKeys; ++i) {
            const Key& k = model_.keys[row][i];
            SyncButton(keyButtons_[row][i], k.button);
            wxTextCtrl* box = boxes_[row][i];
            const wxString text = wxString::FromUTF8(k.box.text);
            // ChangeValue raises no text event, and the comparison leaves an unchanged box with
            // its selection.
            if (box->GetValue() != text) box->ChangeValue(text);
            box->Enable(k.box.enabled);
            Place(box, k.box);
        }
}

void BarControl::Painted() {
    // Several paints can arrive before the queued layout has run; paintPending_ keeps it to one.
    if (model_.painted() || paintPending_) return;
    // Lay out after the paint handler has returned.
    paintPending_ = true;
    // The lambda takes a copy of this reference, so the bar lives until the delayed call is over.
    ComPtr<BarControl> keep(this);
    window_->CallAfter([keep] {
        // Cleared before the layout: when measuring the frame fails, painted() stays false and a
        // later paint can queue a new try.
        keep->paintPending_ = false;
        keep->Run(keep->model_.FirstPaint());
    });
}

void BarControl::ClickKey(int row, int index) {
    // The index turns back into the host's key number, so Alt key index 6 goes out as type 1,
    // number 7. The three locals must last until Fire returns, as they go by reference.
    Variant type(static_cast<std::int16_t>(row)), num(static_cast<std::int16_t>(index + 1)),
        url(model_.keys[row][index].button.url);
    Fire(DISPID_ButtonClicked, {Variant::ByRef(&type), Variant::ByRef(&num), Variant::ByRef(&url)});
}

void BarControl::Input(Origin o, dravik::Input input, int code) {
    // An event handler may let go of the bar between two actions, so it is held for the whole
    // loop.
    ComPtr<BarControl> keep(this);
    bool live = true;
    if (o.kind == PartKind::KeyButton) {
        const ButtonPart& b = model_.keys[o.row][o.index].button;
        live = b.visible && b.enabled;
    } else if (o.kind == PartKind::CaptionBox) {
        const CaptionBox& b = model_.keys[o.row][o.index].box;
        live = b.visible && b.enabled;
    }
    for (Action a : Decide({o.kind, live}, input, code)) {
        switch (a) {
            case Action::LayoutCtrlOnly: Run(model_.LayoutCtrlOnly()); break;
            case Action::LayoutAltOnly: Run(model_.LayoutAltOnly()); break;
            case Action::LayoutNormal: Run(model_.LayoutNormal()); break;
            case Action::ManageHotKeys: Fire(DISPID_ManageHotKeys, {}); break;
            case Action::ButtonClicked: ClickKey(o.row, o.index); break;
            case Action::CollapseSelection: {
                wxTextCtrl* box = boxes_[o.row][o.index];
                box->SetSelection(0, 0);
                box->CallAfter([box] { box->SetSelection(0, 0); });  // after the toolkit's own handling
                break;
            }
            case Action::Hover: HoverBox(o.row, o.index); break;
        }
    }
}

void BarControl::SetBoxLook(wxTextCtrl* box, bool hover) {
    wxFont f = box->GetFont();
    // The underline is also the mark by which HoverBox knows a box already has its hover look.
    f.SetUnderlined(hover);
    box->SetFont(f);
    box->SetForegroundColour(hover ? wxColour(0, 0, 255) : normalColor_);
    box->Refresh();
}

void BarControl::HoverBox(int row, int index) {
    // Move answers true just when the timer is not running, so moving over a second box does not
    // restart the 150 ms period.
    if (hover_.Move(HoverLabels::Bit(static_cast<Row>(row), index))) labelTimer_.Start(150);
    wxTextCtrl* box = boxes_[row][index];
    if (!box->GetFont().GetUnderlined()) SetBoxLook(box, true);
    box->SetSelection(0, 0);
}

void BarControl::OnLabelTimer() {
    // Undoes HoverLabels::Bit: bit 18 gives row 18 / 12 = 1 and box 18 % 12 = 6.
    auto boxOf = [this](int bit) { return boxes_[bit / kKeys][bit % kKeys]; };
    const bool keep = hover_.Tick(
        [&](int bit) {
            wxPoint pt;
            // Polling finds the pointer gone even when it left without a further move over the
            // bar.
            return wxFindWindowAtPointer(pt) == boxOf(bit);
        },
        [&](int bit) { SetBoxLook(boxOf(bit), false); });
    if (!keep) labelTimer_.Stop();
}

void BarControl::OnLayoutTimer() {
    // The high bit means the key is down now. While Alt, Ctrl or a mouse button is held the timer
    // runs on and asks again after 125 ms.
    for (int vk : {winui::VK_MENU, winui::VK_CONTROL, winui::VK_LBUTTON, winui::VK_RBUTTON})
        if (winui::GetAsyncKeyState(vk) & 0x8000) return;
    // Stopped first, because LayoutNormal fires events: a handler that starts a single-row layout
    // needs StartLayoutTimer to start the timer anew, and a later stop would end it.
    layoutTimer_.Stop();
    Run(model_.LayoutNormal());
}

// Runs from the destructor and from WindowGone, and may run twice: the second time there is no
// window left and Detach changes nothing.
void BarControl::Close() {
    layoutTimer_.Stop();
    labelTimer_.Stop();
    for (Button* b : {&ctrlBase_, &altBase_}) {
        if (b->sink) b->sink->Detach();
    }
    for (auto& row : keyButtons_)
        for (Button& b : row)
            if (b.sink) b.sink->Detach();
    if (window_) {
        // Orphan comes before Destroy, so the window's destroy handler does not call back into
        // this control.
        window_->Orphan();
        window_->Destroy();
        window_ = nullptr;
    }
}

const com::ClassInfo kClasses[] = {
    {CLSID_ucDravik, "prDravik.ucDravik", nullptr, "prDravik.ucDravik", &com::CreateAs<BarControl>, true},
};

}  // namespace
}  // namespace dravik

TABRELLE_COM_SERVER(dravik::kClasses)
