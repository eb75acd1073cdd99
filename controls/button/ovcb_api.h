#pragma once
// What a host needs to know of the push button: its identity, dispatch ids,
// and the two small interfaces beside IControl. Header only: hosts never
// link against the button's module.
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com.h"

namespace ovcb {

constexpr CLSID CLSID_OvCB = GuidLiteral("{5CEE23F3-8DFD-49A3-9AAD-BA10EE2051AE}");
constexpr CLSID CLSID_OvCBPropPage = GuidLiteral("{E8FF87B7-FE6F-4EAB-A3C7-5698F284801C}");
constexpr IID DIID_DOvCB = GuidLiteral("{64F6B8F6-E429-412B-8CAD-7E89B7A59F06}");
constexpr IID DIID_DOvCBEvents = GuidLiteral("{7D6E00D9-D882-4981-9141-9AB39DE288BA}");
constexpr const char* kProgId = "OvCB.OvCBCtrl.1";
constexpr const char* kPropPageProgId = "OvCB.OvCBPropPage.1";

enum : DISPID {
    DISPID_BackColor = 1,
    DISPID_Appearance = 2,
    DISPID_BorderStyle = 3,
    DISPID_ForeColor = 4,
    DISPID_MaskColor = 5,
    DISPID_MaskEnabled = 6,
    DISPID_DrawOutline = 7,
    DISPID_PopOnHover = 8,
    DISPID_TextColor = 9,
    DISPID_HoverTextColor = 10,
    DISPID_HoverBackColor = 11,
    DISPID_OutlineColor = 12,
    DISPID_DepressWhenClicked = 13,
    DISPID_HoverIfDefaultButton = 14,
    DISPID_Enabled = 15,
    DISPID_UseTransparentWindow = 16,
    DISPID_HWND = -515,
    DISPID_FONT = -512,
    DISPID_CAPTION = -518,
    DISPID_REFRESH = -550,
    DISPID_ABOUTBOX = -552,
    // Events.
    DISPID_CLICK = -600,
    DISPID_KEYDOWN = -602,
    DISPID_KEYPRESS = -603,
    DISPID_KEYUP = -604,
    DISPID_MOUSEDOWN = -605,
    DISPID_MOUSEMOVE = -606,
    DISPID_MOUSEUP = -607,
};

// Ambient properties the button reads on its host's site (IDispatch).
constexpr DISPID DISPID_AMBIENT_DISPLAYASDEFAULT = -713;
// The host's cancel (Esc) flag for this control, read by name on the site.
constexpr const char* kAmbientCancel = "Cancel";

// What a container tells a control beyond IControl: a mnemonic key that
// the form routes to it (Enter to the default button, Esc to the cancel
// button) and a change of an ambient property.
class IControlNotify : public IUnknown {
public:
    // True when the control took the key.
    virtual bool OnMnemonic(int key) = 0;
    virtual void OnAmbientPropertyChange(DISPID id) = 0;

protected:
    ~IControlNotify() = default;
};
inline constexpr IID IID_IControlNotify = GuidLiteral("{0B6F5D1A-7C2E-4A39-8E41-6D2C9F3B1A07}");

// Named values a control saves and loads, in order.
class PropertyBag {
public:
    void Write(const std::string& name, Variant v) {
        for (auto& e : entries_)
            if (Same(e.first, name)) {
                e.second = std::move(v);
                return;
            }
        entries_.emplace_back(name, std::move(v));
    }
    // Null when absent.
    const Variant* Read(const std::string& name) const {
        for (const auto& e : entries_)
            if (Same(e.first, name)) return &e.second;
        return nullptr;
    }
    const std::vector<std::pair<std::string, Variant>>& entries() const { return entries_; }

private:
    static bool Same(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    std::vector<std::pair<std::string, Variant>> entries_;
};

class IPersistBag : public IUnknown {
public:
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(const PropertyBag& bag) = 0;
    virtual HRESULT Save(PropertyBag& bag) = 0;

protected:
    ~IPersistBag() = default;
};
inline constexpr IID IID_IPersistBag = GuidLiteral("{0B6F5D1B-7C2E-4A39-8E41-6D2C9F3B1A07}");

}  // namespace ovcb
