#pragma once
// A control: a COM class whose object also makes its window as a child of
// a host's window. The host gives the control a site through which it reads
// ambient properties (by dispatch id on the site's IDispatch).
#include "platform/com/object.h"

class wxWindow;

class IControl : public IUnknown {
public:
    // Makes the control's window inside parent at the given pixel rectangle.
    virtual HRESULT CreateControlWindow(wxWindow* parent, int x, int y, int width, int height) = 0;
    // The control's window, or null before it was made.
    virtual wxWindow* ControlWindow() = 0;
    // The host's site; null when the host lets go.
    virtual HRESULT SetSite(IUnknown* site) = 0;

protected:
    ~IControl() = default;
};

inline constexpr IID IID_IControl = GuidLiteral("{6F1C2A4E-3B7D-4E21-9A55-0C3D8E7B1F90}");

namespace com {

// The base of our controls: an automation object that also answers IControl.
class ControlObject : public DispatchObject, public IControl {
public:
    using DispatchObject::DispatchObject;
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return DispatchObject::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return DispatchObject::AddRef(); }
    ULONG Release() override { return DispatchObject::Release(); }
    HRESULT SetSite(IUnknown* site) override {
        site_ = nullptr;
        if (site) site->QueryInterface(IID_IDispatch, site_.put_void());
        return S_OK;
    }

protected:
    // The host's site as IDispatch, for ambient properties; null without one.
    IDispatch* Site() const { return site_.get(); }
    HRESULT QueryOther(REFIID riid, void** ppv) override {
        if (riid != IID_IControl) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IControl*>(this);
        AddRef();
        return S_OK;
    }

private:
    ComPtr<IDispatch> site_;
};

}  // namespace com
