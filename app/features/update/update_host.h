#pragma once
// What the update window needs of the main window. The main window
// implements this and registers itself; tests register a recording one.
#include "platform/winui/props.h"

class wxTopLevelWindow;

namespace tabrelle::update {

class IUpdateHost {
public:
    virtual ~IUpdateHost() = default;
    // The main form (owner of the update window); may be null.
    virtual wxTopLevelWindow* Form() = 0;
    // The main window's handle, which CloseRunningApps leaves alone.
    virtual winui::WindowId WindowHandle() = 0;
    // Closes the tip-of-the-day window when it is open.
    virtual void UnloadTips() = 0;
    // Unloads the main window, which ends the program.
    virtual void CloseProgram() = 0;
};

IUpdateHost* UpdateHost();
void SetUpdateHost(IUpdateHost* host);

}  // namespace tabrelle::update
