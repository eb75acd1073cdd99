/*
 * Creates a push button as an in-process COM control, places its window on the parent and runs the
 * caller's callback when the control fires Click. Create keeps the control, its IDispatch, the
 * event sink and the connection cookie, and the later calls work through these, skipping whatever
 * is still null. Detach cuts the callback, the connection and the site; the destructor runs it as
 * well, so it has to bear being called twice.
 */
#include "libs/mailer/ovcb_host.h"

#include <wx/window.h>

#include "controls/button/ovcb_api.h"

namespace mailer {
namespace {

constexpr IID IID_MailerButtonSink = GuidLiteral("{2E7C9A51-4D3B-4F0A-9B62-1C8D7E5F3A94}");
constexpr IID IID_MailerButtonSite = GuidLiteral("{2E7C9A52-4D3B-4F0A-9B62-1C8D7E5F3A94}");

class ClickSink final : public com::DispatchObject {
public:
    explicit ClickSink(std::function<void()> onClick) : DispatchObject(IID_MailerButtonSink), onClick_(std::move(onClick)) {
        table().method("Click", ovcb::DISPID_CLICK, [this](com::DispCall&) {
            // Detach empties the callback, so a click arriving after it is still answered with
            // S_OK and does nothing.
            if (onClick_) onClick_();
            return S_OK;
        });
    }
    void Detach() { onClick_ = nullptr; }

private:
    std::function<void()> onClick_;
};

// The form never shows a button as its default one.
class ButtonSite final : public com::DispatchObject {
public:
    ButtonSite() : DispatchObject(IID_MailerButtonSite) {
        table().get("DisplayAsDefault", ovcb::DISPID_AMBIENT_DISPLAYASDEFAULT, [](com::DispCall& c) {
            c.setResult(Variant(false));
            return S_OK;
        });
    }
};

}  // namespace

HostedButton::~HostedButton() { Detach(); }

bool HostedButton::Create(wxWindow* parent, const std::string& name, const std::string& caption, int x, int y,
                          int width, int height, std::function<void()> onClick) {
    if (FAILED(CoCreateInstance(ovcb::CLSID_OvCB, nullptr, CLSCTX_INPROC_SERVER, IID_IControl, control_.put_void())))
        return false;
    control_.As(IID_IDispatch, &disp_);
    auto site = com::MakeObject<ButtonSite>();
    // The site is set before the window is made, so the control can already ask it for
    // DisplayAsDefault then.
    control_->SetSite(static_cast<IDispatch*>(site.get()));
    // On failure control_ stays set with its site but no sink; the destructor's Detach takes the
    // site back.
    if (FAILED(control_->CreateControlWindow(parent, x, y, width, height))) return false;
    control_->ControlWindow()->SetName(name);
    com::PutProperty(disp_.get(), "Caption", Variant(caption));
    auto sink = com::MakeObject<ClickSink>(std::move(onClick));
    // Detach casts this pointer back to ClickSink, so nothing else may be stored in sink_.
    sink_ = ComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
    com::Advise(control_.get(), ovcb::DIID_DOvCBEvents, sink_.get(), &cookie_);
    return true;
}

wxWindow* HostedButton::Window() const { return control_ ? control_->ControlWindow() : nullptr; }

void HostedButton::SetEnabled(bool on) {
    if (disp_) com::PutProperty(disp_.get(), "Enabled", Variant(on));
}

void HostedButton::SetToolTip(const std::string& text) {
    if (wxWindow* w = Window()) w->SetToolTip(wxString::FromUTF8(text));
}

void HostedButton::Detach() {
    // A button under the mouse holds it; a form going away lets it go first.
    if (wxWindow* w = Window(); w && w->HasCapture()) w->ReleaseMouse();
    if (sink_) static_cast<ClickSink*>(sink_.get())->Detach();
    if (control_ && cookie_) com::Unadvise(control_.get(), ovcb::DIID_DOvCBEvents, cookie_);
    // Zero means not connected, which keeps a second Detach from unadvising again.
    cookie_ = 0;
    if (control_) control_->SetSite(nullptr);
}

}  // namespace mailer
