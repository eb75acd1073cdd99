#pragma once
// Class 2 and Class 2.0: the modem runs T.30 itself; the engine sets the
// session parameters, dials or answers and moves the page data.
#include <string>

namespace fax {

class FaxSession;
class PageFileWriter;

// Digits of a capability line "(VR),(BR),(WD),(LN),(DF),...": the last digit
// of the fields named; fields are split by commas outside parentheses and
// parsing stops after the fifth. A value not found is -1.
struct Capabilities {
    int vr = -1, br = -1, df = -1;
};
Capabilities ParseCapabilities(const std::string& line, bool forSending);
// The bit rate digit for a connect speed: speed / 2400 - 1, kept to 0..9.
int BitRateDigit(unsigned connectSpeed);

int Class2Send(FaxSession& s, bool class20);
int Class2Receive(FaxSession& s, PageFileWriter& ifd, bool class20);

}  // namespace fax
