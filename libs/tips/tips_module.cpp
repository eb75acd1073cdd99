// The tips library: cTips opens the tip-of-the-day window and releases it
// a moment after it unloads, never inside its own unload.
#include <wx/app.h>

#include "libs/tips/frmtip.h"
#include "platform/com/com.h"
#include "platform/ssubtmr/ssubtmr.h"

namespace {

constexpr CLSID CLSID_cTips = GuidLiteral("{AB86C440-A47E-491E-A086-E634DEDDA568}");
constexpr IID IID__cTips = GuidLiteral("{3B687268-96F3-4788-BCA1-353A1EC15D2A}");

class cTips final : public com::DispatchObject {
public:
    cTips() : DispatchObject(IID__cTips) {
        oTimer_.SetTimerInterval(0);
        oTimer_.ThatTime = [this] {
            oTimer_.SetTimerInterval(0);
            ReleaseForm();
        };
        table()
            .method("ShowTips", 1, [this](com::DispCall&) { return ShowTips(); }, 0, 0)
            .method("CloseTips", 2, [this](com::DispCall&) {
                CloseTips();
                return S_OK;
            }, 0, 0);
    }
    ~cTips() override {
        // A window still open stays open until the user closes it.
        if (oTipForm_ && oTipForm_->IsUnloaded())
            ReleaseForm();
        else if (oTipForm_)
            oTipForm_->ForgetOwner();
    }

    HRESULT ShowTips() {
        if (!wxTheApp) return E_UNEXPECTED;  // no windows in this process
        if (oTipForm_) oTipForm_->ForgetOwner();
        oTipForm_ = new tips::frmTip([this] { oTimer_.SetTimerInterval(25); });
        oTipForm_->Show();
        return S_OK;
    }

    void CloseTips() {
        if (!oTipForm_) return;
        oTipForm_->Unload();
        ReleaseForm();
    }

private:
    void ReleaseForm() {
        if (!oTipForm_) return;
        oTipForm_->ForgetOwner();
        oTipForm_->Destroy();
        oTipForm_ = nullptr;
    }

    ssubtmr::SubclassTimer oTimer_;
    tips::frmTip* oTipForm_ = nullptr;
};

// Creating the object opens the window; a failure to do so reaches the creator.
HRESULT CreateTips(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto obj = com::MakeObject<cTips>();
    if (HRESULT hr = obj->ShowTips(); FAILED(hr)) return hr;
    return obj->QueryInterface(riid, ppv);
}

const com::ClassInfo kClasses[] = {
    {CLSID_cTips, "Glimmerbox.cTips", nullptr, "Glimmerbox cTips", &CreateTips},
};

}  // namespace

TABRELLE_COM_SERVER(kClasses)
