#pragma once
// A main window for tests that records what the update window asks of it.
#include "app/features/update/update_host.h"

namespace tabrelle::update::testing {

class RecordingUpdateHost : public IUpdateHost {
public:
    wxTopLevelWindow* form = nullptr;
    winui::WindowId handle = 0;
    int tipsUnloaded = 0;
    int programClosed = 0;

    wxTopLevelWindow* Form() override { return form; }
    winui::WindowId WindowHandle() override { return handle; }
    void UnloadTips() override { ++tipsUnloaded; }
    void CloseProgram() override { ++programClosed; }
};

}  // namespace tabrelle::update::testing
