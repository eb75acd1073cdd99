#include "platform/winui/prompter.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/printdlg.h>
#include <wx/textdlg.h>

#include "platform/winui/prompter_print.h"

#include <cstdio>

namespace winui {
namespace {

class SystemPrompter final : public IPrompter {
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
    bool InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                  std::string& answer) override {
        if (!wxTheApp) return false;
        wxTextEntryDialog dialog(nullptr, wxString::FromUTF8(prompt), wxString::FromUTF8(title),
                                 wxString::FromUTF8(defaultText));
        if (dialog.ShowModal() != wxID_OK) return false;
        answer = dialog.GetValue().utf8_string();
        return true;
    }
    bool SaveFile(SaveFileRequest& r) override {
        if (!wxTheApp) return false;
        long style = wxFD_SAVE | (r.overwritePrompt ? wxFD_OVERWRITE_PROMPT : 0);
        wxFileDialog dialog(nullptr, wxString::FromUTF8(r.title), wxString::FromUTF8(r.folder),
                            wxString::FromUTF8(r.fileName),
                            r.filter.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wxString::FromUTF8(r.filter),
                            style);
        if (r.filterIndex > 0) dialog.SetFilterIndex(r.filterIndex);
        if (dialog.ShowModal() != wxID_OK) return false;
        wxFileName name(dialog.GetPath());
        if (!r.defaultExtension.empty() && !name.HasExt()) name.SetExt(wxString::FromUTF8(r.defaultExtension));
        r.fileName = name.GetFullPath().utf8_string();
        r.filterIndex = dialog.GetFilterIndex();
        return true;
    }
    bool PrintDialog(PrintRequest& r) override {
        if (!wxTheApp) return false;
        wxPrintDialogData data(ChosenPrintData());
        data.EnableSelection(r.selectionAvailable);
        data.SetSelection(false);
        data.SetAllPages(true);
        wxPrintDialog dialog(nullptr, &data);
        if (dialog.ShowModal() != wxID_OK) return false;
        wxPrintDialogData& chosen = dialog.GetPrintDialogData();
        ChosenPrintData() = chosen.GetPrintData();
        r.selectionOnly = chosen.GetSelection();
        r.fromPage = chosen.GetAllPages() ? 0 : chosen.GetFromPage();
        r.toPage = chosen.GetAllPages() ? 0 : chosen.GetToPage();
        r.copies = chosen.GetNoCopies();
        return true;
    }
};

SystemPrompter& System() {
    static SystemPrompter system;
    return system;
}
IPrompter* g_current = nullptr;

}  // namespace

bool IPrompter::InputBox(const std::string&, const std::string&, const std::string&, std::string&) { return false; }
bool IPrompter::SaveFile(SaveFileRequest&) { return false; }
bool IPrompter::PrintDialog(PrintRequest&) { return false; }

wxPrintData& ChosenPrintData() {
    static wxPrintData data;
    return data;
}

IPrompter& Prompter() { return g_current ? *g_current : System(); }

IPrompter* SetPrompter(IPrompter* prompter) {
    IPrompter* old = &Prompter();
    g_current = prompter;
    return old;
}

}  // namespace winui
