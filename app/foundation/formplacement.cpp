/*
 * Centres windows and keeps their place between runs, as text values in the registry measured in
 * twips. The arithmetic sits in CenterPosition, RestoredPlacement and PlacementValues, which touch
 * no window; centerFrom, RestoreFormPosition and SaveFormPosition read the window and screen, call
 * them and apply or store the result. Saving and restoring share one key and the suffixes T, L, W
 * and H, so both sides must change together.
 */
#include "app/foundation/formplacement.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <cmath>
#include <sstream>

#include "app/foundation/conversions.h"
#include "app/foundation/prompter.h"
#include "platform/winui/twips.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {
namespace {

constexpr const char* kDefaultsKey = "Software\\Corvalen\\Tabrelle\\Defaults";

std::string SingleText(double v) {
    std::ostringstream s;
    s << static_cast<float>(v);
    return s.str();
}

TwipRect RectOf(wxTopLevelWindow* w) {
    const wxRect r = w->GetRect();
    return {winui::PixelsToTwipsX(r.x), winui::PixelsToTwipsY(r.y), winui::PixelsToTwipsX(r.width),
            winui::PixelsToTwipsY(r.height)};
}

void ScreenSize(double& w, double& h) {
    // Display 0 is the measure even when the form sits on another one.
    const wxRect r = wxDisplay(0u).GetGeometry();
    w = winui::PixelsToTwipsX(r.width);
    h = winui::PixelsToTwipsY(r.height);
}

}  // namespace

bool CenterPosition(int option, const TwipRect& form, const TwipRect* owner, double sw, double sh, double& left,
                    double& top) {
    const float W = static_cast<float>(form.Width), H = static_cast<float>(form.Height);
    switch (option) {
        case kCenterOnOwner:
            if (!owner) RaiseError(91, "centerFrom");
            left = owner->Left + (static_cast<float>(owner->Width) - W) / 2.0f;
            top = owner->Top + (static_cast<float>(owner->Height) - H) / 2.0f;
            // An owner-centred form that would touch or cross a screen edge is centred on the
            // screen instead; that option has no such test, so the call goes one level deep.
            if (top < 0 || left < 0 || left + W >= sw || top + H >= sh) return CenterPosition(kCenterOnScreen, form, nullptr, sw, sh, left, top);
            return true;
        case kCenterOnScreen:
            left = (static_cast<float>(sw) - W) / 2.0f;
            top = (static_cast<float>(sh) - H) / 2.0f;
            return true;
        case kCenterLowOnScreen:
            left = (static_cast<float>(sw) - W) / 2.0f;
            // Three quarters of the free height go above the form: with 12000 for the screen and
            // 4000 for the form, top is 6000.
            top = (static_cast<float>(sh) - H) / 4.0f * 3.0f;
            return true;
        default:
            return false;
    }
}

PlacedForm RestoredPlacement(long T, long L, long W, long H, const TwipRect& current, double sw, double sh) {
    PlacedForm p{current, false};
    // -9999 in T is the mark PlacementValues writes for a maximized window; the other values are
    // then ignored.
    if (T == -9999) {
        p.maximized = true;
        return p;
    }
    p.rect.Top = T >= 0 ? T : 0;
    p.rect.Left = L >= 0 ? L : 0;
    if (W > 0) p.rect.Width = W;
    if (H > 0) p.rect.Height = H;
    // The window's centre has to lie on the screen. With sw 15360, Left 14000 and Width 6000 it is
    // at 17000, so Left becomes 4680; the vertical axis is judged by itself.
    const long cx = winui::RoundHalfEven(p.rect.Left + p.rect.Width / 2);
    if (cx <= 0 || cx > sw) p.rect.Left = (sw - p.rect.Width) / 2;
    const long cy = winui::RoundHalfEven(p.rect.Top + p.rect.Height / 2);
    if (cy <= 0 || cy > sh) p.rect.Top = (sh - p.rect.Height) / 2;
    return p;
}

// A minimized window gives an empty list, so the values stored earlier stay as they were.
std::vector<std::pair<std::string, std::string>> PlacementValues(const TwipRect& r, FormState state) {
    std::vector<std::pair<std::string, std::string>> values;
    if (state == FormState::Maximized) {
        values.emplace_back("T", "-9999");
    } else if (state == FormState::Normal) {
        values.emplace_back("T", SingleText(r.Top));
        values.emplace_back("L", SingleText(r.Left));
        // A size is worth keeping whenever it is positive, wherever the window sits.
        if (r.Width > 0) values.emplace_back("W", SingleText(r.Width));
        if (r.Height > 0) values.emplace_back("H", SingleText(r.Height));
    }
    return values;
}

void centerFrom(wxTopLevelWindow* form, int option, wxTopLevelWindow* owner) {
    double sw, sh, left, top;
    ScreenSize(sw, sh);
    TwipRect ownerRect;
    if (owner) ownerRect = RectOf(owner);
    // On false, left and top are still unset, so the function must return before Move.
    if (!CenterPosition(option, RectOf(form), owner ? &ownerRect : nullptr, sw, sh, left, top)) {
        MsgBox("Invalid Centering Option Passed to centerFrom", vbOKOnly);
        return;
    }
    form->Move(winui::TwipsToPixelsX(left), winui::TwipsToPixelsY(top));
}

void RestoreFormPosition(wxTopLevelWindow* form, const std::string& prefix) {
    // A value that is empty or no number counts as never stored (0).
    auto read = [&](const char* suffix) -> long {
        try {
            return CLngText(GetRegStr(kDefaultsKey, prefix + suffix, HKEY_CURRENT_USER, true, "0"));
        } catch (const VbError&) {
            return 0;
        }
    };
    const long T = read("T"), L = read("L"), W = read("W"), H = read("H");
    double sw, sh;
    ScreenSize(sw, sh);
    const PlacedForm p = RestoredPlacement(T, L, W, H, RectOf(form), sw, sh);
    if (p.maximized) {
        form->Maximize(true);
        return;
    }
    form->SetSize(winui::TwipsToPixelsX(p.rect.Left), winui::TwipsToPixelsY(p.rect.Top),
                  winui::TwipsToPixelsX(p.rect.Width), winui::TwipsToPixelsY(p.rect.Height));
}

void SaveFormPosition(wxTopLevelWindow* form, const std::string& prefix) {
    // Iconized is asked first, so a window that is both counts as minimized and nothing is stored.
    const FormState state = form->IsIconized()   ? FormState::Minimized
                            : form->IsMaximized() ? FormState::Maximized
                                                  : FormState::Normal;
    for (const auto& [suffix, text] : PlacementValues(RectOf(form), state))
        SetRegStr(kDefaultsKey, prefix + suffix, text, HKEY_CURRENT_USER, true);
}

}  // namespace tabrelle
