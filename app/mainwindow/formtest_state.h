#pragma once
// For main-window tests: the program-wide state every test starts from.
#include "app/foundation/errorreport.h"
#include "app/foundation/programstate.h"
#include "app/foundation/settings.h"
#include "app/mainwindow/mainwindow_state.h"
#include "app/panels/panel_registry.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

#include <string>
#include <vector>

namespace tabrelle {

inline void ResetProgramState() {
    Flags = ProgramFlags{};
    Settings = SettingsValues{};
    LastErrorMessage.clear();
    MainState = MainWindowState{};
    Panels = PanelRegistry{};
}

// The settings of a quiet start of the main window: no tips, no home page,
// no default-browser question, no site-icon search, an engine new enough;
// the program's own keys and the typed addresses start empty.
inline void PresetQuietStart() {
    DeleteRegKey(HKEY_CURRENT_USER, "Software\\Corvalen", true);
    DeleteRegKey(HKEY_CURRENT_USER, kTypedURLsKey, true);
    SetRegStr(kDefaultsKey, "ShowTipsAtStartup", "False", HKEY_CURRENT_USER, true);
    SetRegStr(kSetupKey, "LoadHomePageOnStart", "False", HKEY_CURRENT_USER, true);
    SetRegStr(kSetupKey, "CheckAssoc", "False", HKEY_CURRENT_USER, true);
    // No site-icon search of the favourites window while registry rows are compared.
    SetRegStr(kSetupKey, "LastIconSearch", "1/1/3999", HKEY_CURRENT_USER, true);
    SetRegStr(kIEKey, "Version", "11.0.2.42", HKEY_LOCAL_MACHINE, true);
}

// Answers every message box with `answer` and keeps "title|flags|prompt".
class RecordingPrompter : public winui::IPrompter {
public:
    std::vector<std::string> boxes;
    int answer = winui::vbOK;
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        boxes.push_back(title + "|" + std::to_string(flags) + "|" + prompt);
        return answer;
    }
};

}  // namespace tabrelle
