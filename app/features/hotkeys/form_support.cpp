/*
 * Joins program folder, help book and topic into one address, and refocuses the owner before any
 * failure message so that the message comes last.
 */
#include "app/features/hotkeys/form_support.h"

#include <wx/toplevel.h>

#include "platform/shell/help.h"
#include "platform/shell/shell.h"

namespace tabrelle::hotkeys {

void OpenHelpTopic(wxWindow* owner, const std::string& topic) {
    const bool shown = shell::HtmlHelpTopic(owner, shell::ProgramFolder() + "/Tabrelle.chm::/" + topic);
    if (owner) {
        owner->Raise();
        owner->SetFocus();
    }
    if (!shown) popUpMsgBox("Unable to load help file.", true);
}

}  // namespace tabrelle::hotkeys
