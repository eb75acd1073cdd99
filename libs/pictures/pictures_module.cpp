// The picture provider: hands out the browser's larger pictures, each as a
// picture object that stays valid on its own.
#include "assets/pictures.h"
#include "platform/com/com.h"

namespace {

constexpr CLSID CLSID_OvImages = GuidLiteral("{89C9BADD-8ED7-46FB-B797-928CF8B7E1F5}");
constexpr IID IID__OvImages = GuidLiteral("{C76D5073-9F8C-4CD2-B502-EEE0F87F2B58}");
constexpr IID IID_IPictureDisp = GuidLiteral("{7BF80981-BF32-101A-8BBB-00AA00300CAB}");
constexpr std::int32_t PICTYPE_BITMAP = 1;

// HIMETRIC units of a pixel count at the screen's 96 pixels per inch.
std::int32_t Himetric(int pixels) { return static_cast<std::int32_t>((pixels * 2540 + 48) / 96); }

// A picture: its type and size, and its whole file (BMP or GIF) for
// drawing with the image layer or the toolkit.
class StdPicture final : public com::DispatchObject {
public:
    explicit StdPicture(const assets::EmbeddedPicture& p) : DispatchObject(IID_IPictureDisp) {
        std::vector<std::uint8_t> bytes(p.data, p.data + p.size);
        const std::string format = p.format;
        const std::int32_t w = Himetric(p.width), h = Himetric(p.height);
        table()
            .get("Type", 1, [](com::DispCall& c) { c.setResult(PICTYPE_BITMAP); return S_OK; }, 0, 0)
            .get("Width", 2, [w](com::DispCall& c) { c.setResult(w); return S_OK; }, 0, 0)
            .get("Height", 3, [h](com::DispCall& c) { c.setResult(h); return S_OK; }, 0, 0)
            .get("Format", 4, [format](com::DispCall& c) { c.setResult(format); return S_OK; }, 0, 0)
            .get("Bytes", 5, [bytes = std::move(bytes)](com::DispCall& c) { c.setResult(Variant(bytes)); return S_OK; },
                 0, 0);
    }
};

class OvImages final : public com::DispatchObject {
public:
    OvImages() : DispatchObject(IID__OvImages) {
        DISPID id = 1;
        for (const char* name : {"About", "Splash", "PopUp", "AboutwL", "SplashwL", "PellwrightB", "PellwrightR"}) {
            table().method(name, id++, [name](com::DispCall& c) {
                const assets::EmbeddedPicture* p = assets::FindPicture(name);
                if (!p) return c.raise(E_FAIL, "pOvImages", std::string("No picture ") + name);
                auto picture = com::MakeObject<StdPicture>(*p);
                c.setResult(Variant(static_cast<IDispatch*>(picture.get())));
                return S_OK;
            }, 0, 0);
        }
    }
};

const com::ClassInfo kClasses[] = {
    {CLSID_OvImages, "pOvImages.OvImages", nullptr, "pOvImages OvImages", &com::CreateAs<OvImages>},
};

}  // namespace

TABRELLE_COM_SERVER(kClasses)
