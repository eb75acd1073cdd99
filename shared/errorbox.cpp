#include "shared/errorbox.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <ctime>

namespace errorbox {
namespace {

// The system's message box; without a running toolkit the text goes to the
// standard error stream and the box counts as answered with its first button.
class SystemPrompter final : public Prompter {
public:
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        const unsigned buttons = flags & kButtonMask;
        if (!wxTheApp) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), prompt.c_str());
            return buttons == vbYesNo || buttons == vbYesNoCancel ? vbYes : vbOK;
        }
        long style = wxCENTRE;
        switch (buttons) {
            case vbOKCancel: style |= wxOK | wxCANCEL; break;
            case vbYesNoCancel: style |= wxYES_NO | wxCANCEL; break;
            case vbYesNo: style |= wxYES_NO; break;
            default: style |= wxOK; break;
        }
        switch (flags & kIconMask) {
            case vbCritical: style |= wxICON_ERROR; break;
            case vbQuestion: style |= wxICON_QUESTION; break;
            case vbExclamation: style |= wxICON_WARNING; break;
            case vbInformation: style |= wxICON_INFORMATION; break;
            default: style |= wxICON_NONE; break;
        }
        wxMessageDialog box(nullptr, wxString::FromUTF8(prompt), wxString::FromUTF8(title), style);
        switch (box.ShowModal()) {
            case wxID_CANCEL: return vbCancel;
            case wxID_YES: return vbYes;
            case wxID_NO: return vbNo;
            default: return vbOK;
        }
    }
};

SystemPrompter& System() {
    static SystemPrompter system;
    return system;
}
Prompter* current = nullptr;

}  // namespace

Prompter* SetPrompter(Prompter* prompter) {
    Prompter* old = current ? current : &System();
    current = prompter;
    return old;
}

int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) {
    return (current ? *current : System()).MsgBox(prompt, flags, title);
}

std::string TimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%X", &local);
    return std::string(buf, n);
}

std::string ErrorBoxText(const std::string& text, bool isError, const std::string& timeOfDay) {
    if (!isError) return text;
    return "ERROR - " + text + "\r\n\r\nTime of Error:" + timeOfDay;
}

void ShowErrorBox(std::string text, bool isError) {
    MsgBox(ErrorBoxText(text, isError, TimeOfDay()), vbOKOnly | vbCritical, "Error");
}

}  // namespace errorbox
