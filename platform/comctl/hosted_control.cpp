/*
 * Wraps a COM push button as a child window of a wxWidgets form. Create makes the control, hands
 * it a site that answers its ambient properties, has it build its window, then connects a sink
 * that turns its Click into a queued OnClick. Later calls go by property name through IDispatch or
 * straight to the control's wxWindow; until Create has succeeded they do nothing or return an
 * empty or false result.
 */
#include "platform/comctl/hosted_control.h"

#include <wx/window.h>

#include "controls/button/ovcb_api.h"

namespace comctl {

namespace {
constexpr IID IID_HostedButtonSite = GuidLiteral("{8E1D4F62-2B7A-4C39-A5D0-71F3C6E9B2A4}");
}  // namespace

// The ambient properties the button reads from the form.
class HostedButtonSite final : public com::DispatchObject {
public:
    explicit HostedButtonSite(bool cancel) : DispatchObject(IID_HostedButtonSite) {
        table()
            .get("DisplayAsDefault", ovcb::DISPID_AMBIENT_DISPLAYASDEFAULT, [](com::DispCall& c) {
                c.setResult(Variant(false));
                return S_OK;
            })
            .get(ovcb::kAmbientCancel, 1, [cancel](com::DispCall& c) {
                // The flag is captured by value when the site is built, so it stays fixed for that
                // site's life.
                c.setResult(Variant(cancel));
                return S_OK;
            });
    }
};

// Holds a plain pointer back to the button. The sink is reference-counted and can outlive its
// owner, so the owner's destructor must call Detach; clicks arriving after that are ignored.
class HostedButtonEvents final : public com::DispatchObject {
public:
    explicit HostedButtonEvents(HostedButton* owner) : DispatchObject(ovcb::DIID_DOvCBEvents), owner_(owner) {
        table().method("Click", ovcb::DISPID_CLICK, [this](com::DispCall&) {
            // The click is handled once the control's own input handling is
            // over (the handler may show boxes or unload the form); a button
            // gone by then drops it.
            if (owner_ && owner_->OnClick)
                if (wxWindow* w = owner_->Window()) {
                    // The queued call keeps its own copy of the handler, so it needs neither the
                    // sink nor the owner when it runs, and reassigning OnClick in between does not
                    // affect it.
                    auto click = owner_->OnClick;
                    w->CallAfter([click] { click(); });
                }
            return S_OK;
        });
    }
    void Detach() { owner_ = nullptr; }

private:
    HostedButton* owner_;
};

HostedButton::HostedButton() = default;

HostedButton::~HostedButton() {
    if (events_) events_->Detach();
}

bool HostedButton::Create(wxWindow* parent, const std::string& caption, const wxRect& r, bool cancel) {
    if (FAILED(CoCreateInstance(ovcb::CLSID_OvCB, nullptr, CLSCTX_INPROC_SERVER, IID_IControl, control_.put_void())))
        return false;
    control_.As(IID_IDispatch, &disp_);
    site_ = com::MakeObject<HostedButtonSite>(cancel);
    // The site goes in before the window is made, so the ambient properties can already be
    // answered during window creation.
    control_->SetSite(static_cast<IDispatch*>(site_.get()));
    if (FAILED(control_->CreateControlWindow(parent, r.x, r.y, r.width, r.height))) {
        // Dropping both pointers makes Made() false and returns the other methods to their
        // behaviour before Create.
        control_ = nullptr;
        disp_ = nullptr;
        return false;
    }
    events_ = com::MakeObject<HostedButtonEvents>(this);
    DWORD cookie = 0;
    com::Advise(control_.get(), ovcb::DIID_DOvCBEvents, static_cast<IDispatch*>(events_.get()), &cookie);
    SetCaption(caption);
    return true;
}

wxWindow* HostedButton::Window() const { return control_ ? control_->ControlWindow() : nullptr; }

void HostedButton::SetCaption(const std::string& caption) {
    if (disp_) com::PutProperty(disp_.get(), "Caption", Variant(caption));
}

std::string HostedButton::Caption() const {
    Variant v;
    // Read from the control each time, not cached; an empty string can also mean that the read
    // failed.
    if (disp_ && SUCCEEDED(com::GetProperty(disp_.get(), "Caption", &v))) return v.asString();
    return {};
}

void HostedButton::Enable(bool enabled) {
    if (disp_) com::PutProperty(disp_.get(), "Enabled", Variant(enabled));
}

bool HostedButton::IsEnabled() const {
    Variant v;
    return disp_ && SUCCEEDED(com::GetProperty(disp_.get(), "Enabled", &v)) && v.asBool();
}

void HostedButton::SetFocus() {
    if (wxWindow* w = Window()) w->SetFocus();
}

bool HostedButton::HasFocus() const {
    wxWindow* w = Window();
    return w && wxWindow::FindFocus() == w;
}

wxSize HostedButton::GetSize() const {
    wxWindow* w = Window();
    return w ? w->GetSize() : wxSize();
}

void HostedButton::Move(int x, int y) {
    if (wxWindow* w = Window()) w->Move(x, y);
}

bool HostedButton::TakeEscape() {
    if (!control_) return false;
    ComPtr<ovcb::IControlNotify> notify;
    if (FAILED(control_.As(ovcb::IID_IControlNotify, &notify)) || !notify) return false;
    // 27 is the character code of Esc. The control's own answer is passed on, so false lets the
    // form handle the key itself.
    return notify->OnMnemonic(27);
}

}  // namespace comctl

namespace comctl {

bool HostedButton::Put(const std::string& name, const Variant& value) {
    return disp_ && SUCCEEDED(com::PutProperty(disp_.get(), name, value));
}

bool HostedButton::Get(const std::string& name, Variant* value) const {
    return disp_ && SUCCEEDED(com::GetProperty(disp_.get(), name, value));
}

void HostedButton::Place(const wxRect& r) {
    if (wxWindow* w = Window()) w->SetSize(r);
}

void HostedButton::Show(bool show) {
    if (wxWindow* w = Window()) w->Show(show);
}

}  // namespace comctl
