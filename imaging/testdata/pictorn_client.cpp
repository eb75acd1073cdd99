// A module used only by the tests: from outside Pictorn, it drives an
// ImageControl through late binding by name, every method in turn.
#include <string>
#include <vector>

#include "platform/com/com.h"

namespace {

const CLSID CLSID_PictornClient = GuidLiteral("{6B1D2F0A-3C4E-4D5F-9A61-7E2B8C9D0E1F}");
const IID IID_IPictornClient = GuidLiteral("{6B1D2F0B-3C4E-4D5F-9A61-7E2B8C9D0E1F}");

// Exercise is the one method registered; it converts its arguments and hands them to the static
// Run, which does the work. The class keeps no fields of its own, so what a call reports depends
// on the arguments and on the control passed in.
class Client : public com::DispatchObject {
public:
    Client() : com::DispatchObject(IID_IPictornClient) {
        // Exercise(control, folder, hDC, hWnd, other image handle) → names of
        // the methods that did not answer 0, space separated.
        table().method("Exercise", 1, [](com::DispCall& c) -> HRESULT {
            ComPtr<IDispatch> p;
            std::string dir;
            std::int32_t hdc = 0, hwnd = 0, other = 0;
            // Conversion stops at the first argument that does not fit, before the control is
            // called. Whatever code the conversion gave, the caller sees DISP_E_TYPEMISMATCH.
            if (c.arg(0).toDispatch(&p) != S_OK || c.str(1, &dir) != S_OK || c.i4(2, &hdc) != S_OK ||
                c.i4(3, &hwnd) != S_OK || c.i4(4, &other) != S_OK)
                return DISP_E_TYPEMISMATCH;
            // Failed steps do not make Exercise itself fail: it still answers S_OK, and the caller
            // has to look at the string, where empty means that no step failed.
            c.setResult(Variant(Run(p.get(), dir, hdc, hwnd, other)));
            return S_OK;
        }, 5, 5);
    }

private:
    // Calls each step by name, asks the control for its last error after most of them, and
    // collects the names that failed. It does not stop at a failure, so one broken step can bring
    // further names into the result when later steps build on it.
    static std::string Run(IDispatch* p, const std::string& dir, std::int32_t hdc, std::int32_t hwnd, std::int32_t otherHandle) {
        using I = std::int32_t;
        // SaveAs and Load below share this path, so SaveAs has to stay ahead of Load. The folder
        // must exist and be writable.
        std::string file = dir + "/pic.bmp";
        struct Step { const char* name; std::vector<Variant> args; };
        // The steps run from top to bottom on one control, and each works on what the earlier ones
        // left behind. Create therefore stands before the steps that draw, save or change a
        // picture. I{} makes each number a 32-bit integer Variant; a new step should pass its
        // numbers the same way.
        const std::vector<Step> steps = {
            {"SetSharpenMatrix", {I{0}, I{-1}, I{0}, I{-1}, I{8}, I{-1}, I{0}, I{-1}, I{0}}},
            {"Create", {I{40}, I{30}, I{1}, I{24}, I{0x00336699}}},
            {"Draw", {I{hdc}}},
            {"DrawAt", {I{hdc}, I{150}, I{150}}},
            {"DrawScaled", {I{hdc}, I{600}, I{600}}},
            {"DrawAtWidth", {I{hdc}, I{0}, I{0}, I{300}, I{300}}},
            {"SetPalette", {I{hdc}}},
            {"SaveAs", {file}},
            {"Save", {}},
            {"SaveAsType", {dir + "/pic.out", I{6}}},
            {"Load", {file}},
            {"Crop", {I{1}, I{1}, I{38}, I{28}}},
            {"Scale", {I{36}, I{26}}},
            {"Stretch", {I{34}, I{24}}},
            {"InterpolatedScale", {I{30}, I{20}}},
            {"Rotate", {I{90}}},
            {"Invert", {}},
            {"Reverse", {}},
            {"MedianFilter", {}},
            {"MedianFilterArea", {I{2}, I{2}, I{10}, I{10}}},
            {"ChangeContrast", {I{120}}},
            {"ChangeContrastArea", {I{80}, I{-1}, I{-1}, I{5}, I{5}}},
            {"EqualizeContrast", {}},
            {"EqualizeContrastArea", {I{0}, I{0}, I{9}, I{9}}},
            {"HighPassFilter", {}},
            {"HighPassFilterArea", {I{3}, I{3}, I{8}, I{8}}},
            {"LowPassFilter", {}},
            {"LowPassFilterArea", {I{3}, I{3}, I{8}, I{8}}},
            {"EdgeEnhance", {}},
            {"EdgeEnhanceArea", {I{3}, I{3}, I{8}, I{8}}},
            {"ChangeBrightness", {I{110}}},
            {"ChangeBrightnessArea", {I{90}, I{0}, I{0}, I{4}, I{4}}},
            {"ReverseColors", {}},
            {"ReverseColorsArea", {I{0}, I{0}, I{4}, I{4}}},
            {"Colorize", {I{0}, I{0}, I{4}, I{4}, I{0x00FF00}}},
            {"ColorizeArea", {I{5}, I{5}, I{6}, I{6}}},
            {"Sharpen", {}},
            {"MapToBrowserPalette", {}},
            {"ReplacePixel", {I{0}, I{0}, I{0}, I{255}, I{255}, I{255}}},
            {"SetQuality", {I{100}}},
            {"DrawRect", {I{0}, I{0}, I{3}, I{3}, I{0x000000FF}}},
            {"DrawRGBRect", {I{4}, I{4}, I{6}, I{6}, I{1}, I{2}, I{3}}},
            {"SetPixel", {I{7}, I{7}, I{0x00FF0000}}},
            {"CreateMask", {I{0x00FF0000}}},
            {"Blit", {I{otherHandle}, I{1}, I{1}}},
            {"BlitMasked", {I{otherHandle}, I{2}, I{2}}},
            {"BlitBlended", {I{otherHandle}, I{3}, I{3}, I{50}}},
            {"BlitShadowed", {I{otherHandle}, I{4}, I{4}}},
            {"DrawScaledToWindow", {I{hdc}, I{hwnd}}},
            {"ChangeFormat", {I{8}}},
            {"MakeGray", {}},
            {"CloneFromIO", {I{otherHandle}}},
            {"InitTWAIN", {I{0}}},
            {"SelectTWAINDataSource", {I{0}}},
            {"AcquireImage", {}},
            {"UninitTWAIN", {}},
        };
        std::string failed;
        for (const Step& s : steps) {
            HRESULT hr = com::CallMethod(p, s.name, s.args);
            // A std::string, so that the tests below compare text; != between s.name and a literal
            // would compare two addresses.
            std::string n = s.name;
            // the scanner calls and the first (no image yet) report through the scan itself
            bool checkError = n != "AcquireImage" && n.find("TWAIN") == std::string::npos && n != "SetSharpenMatrix";
            // Starts at a nonzero value because the result of the GetLastError call is not looked
            // at: if that call fails and writes nothing, err stays -999 and the step counts as
            // failed.
            Variant err(std::int32_t{-999});
            // The argument refers to err instead of holding a copy, so the answer lands in err,
            // which has to outlive the call.
            std::vector<Variant> out{Variant::ByRef(&err)};
            if (checkError) com::CallMethodRef(p, "GetLastError", out);
            // A bad HRESULT counts for every step, also those whose last error is not asked for. A
            // step is named once even if both checks fail, and the space goes in only before a
            // second or later name, as in "Load Crop".
            if (hr != S_OK || (checkError && err.asI4() != 0)) failed += (failed.empty() ? "" : " ") + n;
        }
        return failed;
    }
};

const com::ClassInfo kClasses[] = {
    {CLSID_PictornClient, "PictornClient.Client", nullptr, "Pictorn test client", &com::CreateAs<Client>},
};

}  // namespace

TABRELLE_COM_SERVER(kClasses)
