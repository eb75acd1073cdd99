#pragma once
// What the transfer windows share: their error report and their placement.
#include <string>

#include "app/foundation/conversions.h"
#include "app/foundation/errorreport.h"

class wxTopLevelWindow;

namespace tabrelle::transfers {

// Runs a handler; a run-time error inside it is reported as
// "<prefix><handler> Module.", CR LF, "Error #: ", number, CR LF, description.
template <typename Fn>
bool Trapped(const std::string& prefix, const std::string& handler, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        const TrappedError e = CurrentError();
        popUpMsgBox(prefix + handler + " Module.\r\nError #: " + std::to_string(e.number) + "\r\n" + e.description,
                    true);
        return false;
    }
}

// Centres a window over the main window (on the screen while there is none).
void CentreOverMain(wxTopLevelWindow* form);

}  // namespace tabrelle::transfers
