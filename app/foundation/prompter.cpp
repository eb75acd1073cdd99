/*
 * Shows message and input boxes as modal wxWidgets dialogs, translating Visual Basic style bits
 * and results. Prompter hands out the current implementation, which is the dialog version until
 * SetPrompter puts another in its place.
 */
#include "app/foundation/prompter.h"

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

namespace tabrelle {
namespace {

class WxPrompter : public IPrompter {
public:
    int MsgBox(const std::string& prompt, int style, const std::string& title) override {
        long flags = 0;
        // The low three bits choose the buttons and the mask 0x70 the icon, so vbYesNo |
        // vbQuestion gives Yes and No with a question mark. Button sets not listed get OK alone.
        switch (style & 7) {
            case vbOKCancel: flags = wxOK | wxCANCEL; break;
            case vbYesNoCancel: flags = wxYES_NO | wxCANCEL; break;
            case vbYesNo: flags = wxYES_NO; break;
            default: flags = wxOK; break;
        }
        switch (style & 0x70) {
            case vbCritical: flags |= wxICON_ERROR; break;
            case vbQuestion: flags |= wxICON_QUESTION; break;
            case vbExclamation: flags |= wxICON_WARNING; break;
            case vbInformation: flags |= wxICON_INFORMATION; break;
            default: break;
        }
        wxMessageDialog dialog(nullptr, wxString::FromUTF8(prompt),
                               wxString::FromUTF8(title.empty() ? std::string("Tabrelle") : title), flags);
        switch (dialog.ShowModal()) {
            case wxID_YES: return vbYes;
            case wxID_NO: return vbNo;
            case wxID_CANCEL: return vbCancel;
            default: return vbOK;
        }
    }
    bool InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                  std::string& answer) override {
        wxTextEntryDialog dialog(nullptr, wxString::FromUTF8(prompt),
                                 wxString::FromUTF8(title.empty() ? std::string("Tabrelle") : title),
                                 wxString::FromUTF8(defaultText));
        // On cancel the caller's answer keeps its earlier value.
        if (dialog.ShowModal() != wxID_OK) return false;
        answer = dialog.GetValue().utf8_string();
        return true;
    }
};

IPrompter* Dialogs() {
    static WxPrompter dialogs;
    return &dialogs;
}

// Returns a reference to the pointer so that SetPrompter can assign through it. The pointer is not
// owned, so a replacement must outlive its use here.
IPrompter*& Current() {
    static IPrompter* current = Dialogs();
    return current;
}

}  // namespace

IPrompter& Prompter() { return *Current(); }

void SetPrompter(IPrompter* prompter) { Current() = prompter ? prompter : Dialogs(); }

}  // namespace tabrelle
