/*
 * Puts a COM button control inside a wxWidgets window and reports its clicks. Create makes the
 * control, takes one pointer for its caption and one for its window, then connects a ClickSink
 * that passes the click event on to OnClick. The caption, placing and focus calls each test their
 * own pointer, so they do nothing before Create has filled it.
 */
#include "app/features/favorites/hosted_button.h"

#include <wx/window.h>

#include "controls/button/ovcb_api.h"

namespace tabrelle::favorites {
namespace {

class ClickSink final : public com::DispatchObject {
public:
    explicit ClickSink(HostedButton* owner) : DispatchObject(ovcb::DIID_DOvCBEvents), owner_(owner) {
        table().method("Click", ovcb::DISPID_CLICK, [this](com::DispCall&) {
            if (owner_ && owner_->OnClick) owner_->OnClick();
            return S_OK;
        });
    }
    // A COM sink lives as long as anyone holds a reference, perhaps longer than its button; with
    // the owner cleared, a late click does nothing.
    void Detach() { owner_ = nullptr; }

private:
    HostedButton* owner_;
};

}  // namespace

HostedButton::~HostedButton() {
    if (sink_) {
        static_cast<ClickSink*>(sink_.get())->Detach();
        if (control_) com::Unadvise(control_.get(), ovcb::DIID_DOvCBEvents, cookie_);
    }
}

bool HostedButton::Create(wxWindow* parent, const std::string& caption, int x, int y, int width, int height) {
    // The early false returns leave sink_ empty, so the destructor then has nothing to disconnect.
    if (FAILED(CoCreateInstance(ovcb::CLSID_OvCB, nullptr, CLSCTX_INPROC_SERVER, IID_IControl, control_.put_void())))
        return false;
    if (FAILED(control_.As(IID_IDispatch, &disp_)) || FAILED(control_->CreateControlWindow(parent, x, y, width, height)))
        return false;
    window_ = control_->ControlWindow();
    auto sink = com::MakeObject<ClickSink>(this);
    sink_ = ComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
    com::Advise(control_.get(), ovcb::DIID_DOvCBEvents, sink_.get(), &cookie_);
    SetCaption(caption);
    return window_ != nullptr;
}

void HostedButton::SetCaption(const std::string& caption) {
    if (!disp_) return;
    std::vector<Variant> args{Variant(caption)};
    com::InvokeId(disp_.get(), ovcb::DISPID_CAPTION, DISPATCH_PROPERTYPUT, args);
}

std::string HostedButton::Caption() const {
    if (!disp_) return "";
    std::vector<Variant> none;
    Variant v;
    com::InvokeId(disp_.get(), ovcb::DISPID_CAPTION, DISPATCH_PROPERTYGET, none, &v);
    return v.asString();
}

void HostedButton::Place(int x, int y, int width, int height) {
    if (window_) window_->SetSize(x, y, width, height);
}

void HostedButton::SetFocus() {
    if (window_) window_->SetFocus();
}

}  // namespace tabrelle::favorites
