#pragma once
// Program-wide values the main window's toolbars keep beside the shared
// flags: the rotation countdown, the panel-list row last clicked and the
// pop-up blocker's pass for a window the program opens itself.
#include <cstdint>

namespace tabrelle {

struct MainWindowState {
    // A new window that the program itself opens is let through.
    bool ProgramWindowAllowed = false;
    // Seconds left to the next rotation step.
    std::int32_t RotationCountdown = 0;
    // The panel of the panel-list row last clicked.
    std::int32_t GridClickedPanel = 0;
};
inline MainWindowState MainState;

}  // namespace tabrelle
