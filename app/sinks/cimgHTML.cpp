#include "app/sinks/cimgHTML.h"

#include "platform/com/object.h"
#include "platform/webkit/webbrowser.h"

namespace tabrelle {

class cimgHTML::Impl {};

class cimgHTML::Events final : public com::DispatchObject {
public:
    explicit Events(cimgHTML* owner) : DispatchObject(webbrowser::DIID_HTMLElementEvents), owner_(owner) {}
    void Detach() { owner_ = nullptr; }
    HRESULT Invoke(DISPID id, std::uint16_t, std::vector<Variant>&, Variant* result, EXCEPINFO*) override {
        if (owner_ && id == webbrowser::htmlevt::onclick && result) *result = Variant(owner_->m_imgHTML_onclick());
        return S_OK;
    }

private:
    cimgHTML* owner_;
};

cimgHTML::cimgHTML() : impl_(std::make_unique<Impl>()) {}

std::shared_ptr<cimgHTML> cimgHTML::Create() { return std::shared_ptr<cimgHTML>(new cimgHTML()); }

cimgHTML::~cimgHTML() {
    try {
        Unhook();
    } catch (...) {
    }
}

void cimgHTML::Unhook() {
    if (image_ && events_) com::Unadvise(image_.get(), webbrowser::DIID_HTMLElementEvents, cookie_);
    if (events_) events_->Detach();
    events_ = nullptr;
    cookie_ = 0;
    image_ = nullptr;
}

void cimgHTML::SetImage(const ComPtr<IDispatch>& element) {
    try {
        Unhook();
        if (!element) return;
        image_ = element;
        auto sink = com::MakeObject<Events>(this);
        DWORD cookie = 0;
        if (FAILED(com::Advise(element.get(), webbrowser::DIID_HTMLElementEvents,
                               static_cast<IDispatch*>(sink.get()), &cookie)))
            return;
        events_ = sink;
        cookie_ = cookie;
    } catch (...) {
    }
}

ComPtr<IDispatch> cimgHTML::GetImage() const { return image_; }

void cimgHTML::imageHyperLink(const std::string&, bool& result) { result = false; }

bool cimgHTML::m_imgHTML_onclick() { return true; }

}  // namespace tabrelle
