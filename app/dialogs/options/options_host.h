#pragma once
// What the options dialog asks of the main window beyond OK's effects: its
// enabled state, bringing it forward, the cool bar, the active panel's page
// and the help viewer's owner. The main window implements it; tests use a
// recording one.
#include <string>

#include "app/dialogs/options/options_rules.h"

class wxWindow;

namespace tabrelle::options {

class IOptionsHost : public IOptionsTarget {
public:
    // The main form (owner of the dialog and the help viewer); may be null.
    virtual wxWindow* MainForm() = 0;
    virtual void EnableMainWindow(bool enabled) = 0;
    virtual void ShowMainWindow() = 0;
    virtual void SetupCoolbar() = 0;
    // LocationURL of the active panel's browser host control.
    virtual std::string ActivePanelLocationURL() = 0;
};

}  // namespace tabrelle::options
