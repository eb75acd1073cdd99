/*
 * Converts typed text to a number, bounds it, rounds it and checks the result again, giving
 * nothing when a step fails.
 */
#include "app/dialogs/jpegquality/jpegquality_rules.h"

#include <cmath>

#include "app/foundation/conversions.h"
#include "platform/winui/twips.h"

namespace tabrelle::jpegquality {

std::optional<int> AcceptedQuality(const std::string& text) {
    double value = 0;
    try {
        value = CDblText(text);
    } catch (...) {
        return std::nullopt;
    }
    // The margin of one bounds the value before it becomes a long, yet lets 100.5 through to round
    // to 100.
    if (!std::isfinite(value) || value < kMinQuality - 1 || value > kMaxQuality + 1) return std::nullopt;
    const long rounded = winui::RoundHalfEven(value);
    if (rounded < kMinQuality || rounded > kMaxQuality) return std::nullopt;
    return static_cast<int>(rounded);
}

}  // namespace tabrelle::jpegquality
