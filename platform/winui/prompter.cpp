/*
 * Puts the program's questions to the user through wx dialogs, behind a prompter that can be
 * swapped. Calls go to g_current if one is set, else to a single SystemPrompter built on first
 * use. Each of its methods first checks wxTheApp, because no dialog can be made without a running
 * toolkit, then shows a modal dialog and turns the outcome into the caller's terms. Request
 * structs are written back only after OK, so a cancel leaves them as they were. The print settings
 * live in one shared wxPrintData that outlasts each dialog.
 */
#include "platform/winui/prompter.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/printdlg.h>
#include <wx/textdlg.h>

#include "platform/winui/prompter_print.h"

#include <cstdio>

namespace winui {
namespace {

// While a box is open, the program's other windows take no input through
// being disabled rather than through the toolkit's input grab: the toolkit
// drops a window manager's close of a window under a grab, and a close asked
// meanwhile reaches its window this way (which carries it out once the box
// is answered).
class DisabledNotGrabbed {
public:
    // Must be built after the box and before ShowModal: the timer can only fire inside the box's
    // own event loop, and disabled_ has by then disabled the windows that exist.
    explicit DisabledNotGrabbed(wxWindow& box) : box_(box) { source_ = g_timeout_add(10, &Shown, this); }
    ~DisabledNotGrabbed() {
        // A timer still pending holds a pointer to this object, so it has to go first. Shown sets
        // source_ to 0 when it ends by itself, so that a finished source is not removed twice.
        if (source_) g_source_remove(source_);
    }
    // The timer keeps the address of this object, so a copy would not be the one it reports to.
    DisabledNotGrabbed(const DisabledNotGrabbed&) = delete;
    DisabledNotGrabbed& operator=(const DisabledNotGrabbed&) = delete;

private:
    // The box's grab comes when it shows, inside its own wait.
    static gboolean Shown(gpointer data) {
        auto* self = static_cast<DisabledNotGrabbed*>(data);
        GtkWidget* widget = self->box_.GetHandle();
        // The box may have no widget yet, or a hidden one; the timer then tries again 10 ms later
        // until there is a grab to take away.
        if (!widget || !gtk_widget_get_visible(widget)) return G_SOURCE_CONTINUE;
        gtk_grab_remove(widget);
        self->source_ = 0;
        return G_SOURCE_REMOVE;
    }
    wxWindow& box_;
    guint source_ = 0;
    wxWindowDisabler disabled_;
};

// A box belongs to the modal dialog that asks it, else to the main window,
// so that it comes in front of everything of the program (a window kept
// above others, such as the tips, included); never to a window going away.
wxWindow* Owner() {
    // Only an active dialog that is running modally counts; any other active window falls through
    // to the main window, and null leaves the box without an owner.
    if (wxWindow* active = wxGetTopLevelParent(wxGetActiveWindow())) {
        auto* dialog = dynamic_cast<wxDialog*>(active);
        if (dialog && dialog->IsModal() && !dialog->IsBeingDeleted()) return dialog;
    }
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (main && main->IsShown() && !main->IsBeingDeleted()) return main;
    return nullptr;
}

class SystemPrompter final : public IPrompter {
public:
    int MsgBox(const std::string& prompt, unsigned flags, const std::string& title) override {
        const unsigned buttons = flags & kButtonMask;
        if (!wxTheApp) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), prompt.c_str());
            // The first button is Yes for both yes/no sets and OK for the rest.
            return buttons == vbYesNo || buttons == vbYesNoCancel ? vbYes : vbOK;
        }
        long style = wxCENTRE;
        switch (buttons) {
            case vbOKCancel: style |= wxOK | wxCANCEL; break;
            case vbYesNoCancel: style |= wxYES_NO | wxCANCEL; break;
            case vbYesNo: style |= wxYES_NO; break;
            default: style |= wxOK; break;
        }
        // The icon values are not single bits: 48 is 16 and 32 together, so the masked value is
        // compared whole. Flags of 36, for example, give 36 & 7 = 4 (yes/no) and 36 & 112 = 32
        // (question).
        switch (flags & kIconMask) {
            case vbCritical: style |= wxICON_ERROR; break;
            case vbQuestion: style |= wxICON_QUESTION; break;
            case vbExclamation: style |= wxICON_WARNING; break;
            case vbInformation: style |= wxICON_INFORMATION; break;
            default: style |= wxICON_NONE; break;
        }
        wxMessageDialog box(Owner(), wxString::FromUTF8(prompt), wxString::FromUTF8(title), style | wxSTAY_ON_TOP);
        // Declared after box, so it is destroyed before it: the timer is gone and the windows are
        // enabled again while the box still exists.
        const DisabledNotGrabbed apart(box);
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
        // An index of 0 is left to the dialog, which starts at its first filter anyway.
        if (r.filterIndex > 0) dialog.SetFilterIndex(r.filterIndex);
        if (dialog.ShowModal() != wxID_OK) return false;
        wxFileName name(dialog.GetPath());
        // With the default extension "txt", "report" becomes "report.txt" while "report.md" stays
        // as typed.
        if (!r.defaultExtension.empty() && !name.HasExt()) name.SetExt(wxString::FromUTF8(r.defaultExtension));
        r.fileName = name.GetFullPath().utf8_string();
        r.filterIndex = dialog.GetFilterIndex();
        return true;
    }
    bool PrintDialog(PrintRequest& r) override {
        if (!wxTheApp) return false;
        // Starts from the settings of the last accepted dialog, while selection and page range are
        // reset each time.
        wxPrintDialogData data(ChosenPrintData());
        data.EnableSelection(r.selectionAvailable);
        data.SetSelection(false);
        data.SetAllPages(true);
        wxPrintDialog dialog(nullptr, &data);
        if (dialog.ShowModal() != wxID_OK) return false;
        wxPrintDialogData& chosen = dialog.GetPrintDialogData();
        // Stored only after OK, so a cancelled dialog keeps the earlier printer and settings.
        ChosenPrintData() = chosen.GetPrintData();
        r.selectionOnly = chosen.GetSelection();
        // All pages is answered as 0 in both fields, whatever range the dialog holds.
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

// These defaults answer as a cancel and leave their arguments untouched, so a scripted prompter
// need only implement MsgBox.
bool IPrompter::InputBox(const std::string&, const std::string&, const std::string&, std::string&) { return false; }
bool IPrompter::SaveFile(SaveFileRequest&) { return false; }
bool IPrompter::PrintDialog(PrintRequest&) { return false; }

// Returns a reference to the one shared object, so what PrintDialog assigns is what later callers
// read.
wxPrintData& ChosenPrintData() {
    static wxPrintData data;
    return data;
}

IPrompter& Prompter() { return g_current ? *g_current : System(); }

// The result is never null: with nothing put in, it is the system prompter, and handing that back
// later restores the same behaviour. Only the pointer is kept, so the caller owns the prompter and
// must keep it alive while it is in place.
IPrompter* SetPrompter(IPrompter* prompter) {
    IPrompter* old = &Prompter();
    g_current = prompter;
    return old;
}

}  // namespace winui
