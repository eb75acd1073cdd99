#pragma once
// Placing forms: centring, and saving and restoring a window's place under
// a per-form prefix ("APP", "PS-APP", "VS-APP", "SF-APP", "FV-APP", "DHK-APP").
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/alarmlayout.h"

class wxTopLevelWindow;

namespace tabrelle {

constexpr int kCenterOnOwner = 2;
constexpr int kCenterOnScreen = 4;
constexpr int kCenterLowOnScreen = 6;

enum class FormState { Normal = 0, Minimized = 1, Maximized = 2 };

struct PlacedForm {
    TwipRect rect;
    bool maximized = false;
};

// The new left and top for a centring option; false for an unknown option.
// Option 2 without an owner raises error 91.
bool CenterPosition(int option, const TwipRect& form, const TwipRect* owner, double screenWidth, double screenHeight,
                    double& left, double& top);
// Applies stored T, L, W, H (twips) to a window placed at `current`.
PlacedForm RestoredPlacement(long T, long L, long W, long H, const TwipRect& current, double screenWidth,
                             double screenHeight);
// The values to write for a window in a state: (value suffix, text).
std::vector<std::pair<std::string, std::string>> PlacementValues(const TwipRect& rect, FormState state);

// On real windows (twips through the screen's scale).
void centerFrom(wxTopLevelWindow* form, int option, wxTopLevelWindow* owner = nullptr);
void RestoreFormPosition(wxTopLevelWindow* form, const std::string& prefix);
void SaveFormPosition(wxTopLevelWindow* form, const std::string& prefix);

}  // namespace tabrelle
