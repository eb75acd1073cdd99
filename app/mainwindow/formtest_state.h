#pragma once
// For main-window tests: the program-wide state every test starts from.
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/panels/panel_registry.h"

namespace tabrelle {

inline void ResetProgramState() {
    Flags = ProgramFlags{};
    Settings = SettingsValues{};
    LastErrorMessage.clear();
    MainState = MainWindowState{};
    Panels = PanelRegistry{};
}

}  // namespace tabrelle
