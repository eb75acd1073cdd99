#pragma once
// The tips of the day, kept by string id (101 to 133).
#include <string>

namespace tips {

constexpr int kFirstTip = 101;
constexpr int kTipCount = 33;

// The text of a tip; empty for an id outside 101 to 133.
std::string TipText(int id);
// The tip id for a random number 0 <= r < 1, each id equally likely.
int TipIdFor(double r);

}  // namespace tips
