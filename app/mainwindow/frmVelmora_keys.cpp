// The form's URL box, hot keys and keyboard, and browser host control events.
#include "app/mainwindow/frmVelmora.h"

namespace tabrelle {

void frmVelmora::BuildKeyHandling() {}

std::string frmVelmora::URLBoxText() { return tbURL ? tbURL->GetValue().utf8_string() : std::string(); }

void frmVelmora::SetURLBoxText(const std::string& text) {
    if (tbURL) tbURL->ChangeValue(wxString::FromUTF8(text));
}

void frmVelmora::SetURLBoxLocked(bool locked) {
    if (tbURL) tbURL->SetEditable(!locked);
}

void frmVelmora::FocusURLBox() {
    if (tbURL) tbURL->SetFocus();
}

}  // namespace tabrelle
