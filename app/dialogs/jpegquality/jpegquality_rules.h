#pragma once
// What the JPEG quality prompt accepts: a number that rounds (halves to
// even) to a whole value from 1 to 100.
#include <optional>
#include <string>

namespace tabrelle::jpegquality {

inline constexpr int kMinQuality = 1;
inline constexpr int kMaxQuality = 100;
// The answer of a prompt the user cancelled or closed.
inline constexpr int kCancelled = -99;

// The quality a typed text gives, or nothing when the text is no number or
// rounds outside 1 to 100.
std::optional<int> AcceptedQuality(const std::string& text);

}  // namespace tabrelle::jpegquality
