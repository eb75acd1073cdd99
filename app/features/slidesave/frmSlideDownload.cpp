/*
 * Keeps a target folder and file name for a slide image and lets the user replace them through a
 * save-file chooser. The "..." button and openCmdDialog both run ChooseFile, which splits the
 * chosen path, stores it through the two setters and asks again while the name is taken. No
 * handler closes the window: OK and Cancel only leave a number in Cust_Status for the caller to
 * act on. Form_Load, the chooser and OK turn a std::exception into a message box.
 */
#include "app/features/slidesave/frmSlideDownload.h"

#include <sys/stat.h>

#include <exception>

#include <wx/button.h>
#include <wx/sizer.h>

#include "app/foundation/errorreport.h"
#include "app/foundation/formplacement.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "app/foundation/settings.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {

namespace {

// lstat does not follow links, so a dangling symbolic link counts as taken. An empty path, or one
// that cannot be examined, counts as free.
bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// The number shown is a fixed 0, since a C++ exception carries none; a null e gives "unknown
// error".
void Report(const std::string& handler, const std::string& errorWord, const std::exception* e) {
    popUpMsgBox("SlideDownload: " + handler + " Module.\r\n" + errorWord + "0\r\n" + (e ? e->what() : "unknown error"),
                true);
}

}  // namespace

frmSlideDownload::frmSlideDownload(wxWindow* owner)
    : wxDialog(owner, wxID_ANY, "File Save Location", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    Label2 = new wxStaticText(this, wxID_ANY, "File Name:");
    lbFileName = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1), wxST_ELLIPSIZE_MIDDLE);
    Label1 = new wxStaticText(this, wxID_ANY, "File Download Location:");
    lbLocation = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1), wxST_ELLIPSIZE_MIDDLE);
    grid->Add(Label2);
    grid->Add(lbFileName, 1, wxEXPAND);
    grid->Add(Label1);
    grid->Add(lbLocation, 1, wxEXPAND);
    top->Add(grid, 0, wxALL | wxEXPAND, 10);
    cbPath = new wxButton(this, wxID_ANY, "...");
    top->Add(cbPath, 0, wxLEFT | wxRIGHT, 10);
    ckPrompt = new wxCheckBox(this, wxID_ANY, "Prompt for File Save Location everytime you save a Slideshow Image");
    top->Add(ckPrompt, 0, wxALL, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    OKButton = new wxButton(this, wxID_ANY, "OK");
    CancelButton = new wxButton(this, wxID_ANY, "Cancel");
    buttons->Add(OKButton, 0, wxRIGHT, 8);
    buttons->Add(CancelButton);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);

    cbPath->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cbPath_Click(); });
    OKButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OKButton_Click(); });
    CancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CancelButton_Click(); });
    // The close box is Cancel: the caller's poll then closes the dialog.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // A forced close may not be vetoed. Either way the window is not destroyed here; only the
        // status changes.
        if (e.CanVeto()) e.Veto();
        CancelButton_Click();
    });
    // Comes last because it fills ckPrompt and centres the window by its fitted size.
    Form_Load();
}

void frmSlideDownload::Form_Load() {
    try {
        Cust_Status = 1;
        ckPrompt->SetValue(Settings.PromptLocationEveryTime);
        // With no parent, or one that is not a top-level window, the cast gives null and the
        // dialog keeps its default position.
        if (auto* owner = dynamic_cast<wxTopLevelWindow*>(GetParent())) centerFrom(this, 2, owner);
    } catch (const std::exception& e) {
        Report("Form_Load", "Error #: ", &e);
    }
}

// The bytes in fileName_ are what paths are built from; the label is only a decoded, perhaps
// shortened, view of them.
void frmSlideDownload::SetCust_FileName(const std::string& name) {
    fileName_ = name;
    lbFileName->SetLabel(wxString::FromUTF8(name));
}

void frmSlideDownload::SetCust_PathName(const std::string& path) {
    pathName_ = path;
    lbLocation->SetLabel(wxString::FromUTF8(path));
}

// "/pics/a.gif" gives "/pics" and "a.gif", "/a.gif" gives "/" and "a.gif", and a bare "a.gif"
// gives an empty folder.
void frmSlideDownload::SplitChosen(const std::string& chosen, std::string& folder, std::string& name) {
    const std::size_t slash = chosen.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = chosen;
        return;
    }
    folder = slash == 0 ? std::string("/") : chosen.substr(0, slash);
    name = chosen.substr(slash + 1);
}

// The test for a final "/" keeps the root folder right: "/" and "a.gif" make "/a.gif", not
// "//a.gif".
std::string frmSlideDownload::FullPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

void frmSlideDownload::ChooseFile() {
    for (;;) {
        winui::SaveFileRequest request;
        request.title = Cust_dialogboxtitle.empty() ? std::string("File Save Location") : Cust_dialogboxtitle;
        // Starts from the current values, so after a duplicate the chooser opens again on the
        // rejected choice.
        request.folder = pathName_;
        request.fileName = fileName_;
        request.overwritePrompt = false;  // the existing-name check is ours
        if (!winui::SaveFile(request)) break;  // cancel leaves everything
        std::string folder, name;
        SplitChosen(request.fileName, folder, name);
        // Stored before the check, so a rejected name stays in the dialog if the user then
        // cancels, with Cust_bdup still true.
        SetCust_PathName(folder);
        SetCust_FileName(name);
        Show();
        if (Exists(request.fileName)) {
            MsgBox("A file already exists with this name", vbInformation, "Duplicate file name.");
            Cust_bdup = true;
            continue;
        }
        Cust_bdup = false;
        break;
    }
    Show();
}

void frmSlideDownload::cbPath_Click() {
    try {
        ChooseFile();
    } catch (const std::exception& e) {
        popUpMsgBox(std::string("SlideDownload: Module cbPath_Click, Error # 0\r\n") + e.what(), true);
        // An exception skips the Show at the end of ChooseFile, so it is made up for here.
        Show();
    }
}

void frmSlideDownload::openCmdDialog() {
    try {
        ChooseFile();
    } catch (const std::exception& e) {
        Report("openCmdDialog", "Error #: ", &e);
    }
}

void frmSlideDownload::OKButton_Click() {
    try {
        if (Cust_RealSave) {
            // Checked again because the proposed name may not have come through the chooser, or a
            // file may have appeared since.
            if (Exists(FullPath(pathName_, fileName_))) {
                MsgBox("A file already exists with this name - Please change the file name or the location.",
                       vbInformation, "Duplicate file name.");
                Cust_bdup = true;
                // Leaves Cust_Status as it was and the check box unsaved, so the user can correct
                // the name.
                return;
            }
        }
        // The box is shown in both modes, so it is kept in both.
        Settings.PromptLocationEveryTime = ckPrompt->GetValue();
        SetRegStr(kDefaultsKey, "PromptLocationEveryTime", Settings.PromptLocationEveryTime ? "True" : "False",
                  HKEY_CURRENT_USER, false);
        // Set last, so that an exception while saving the setting does not report OK to the
        // caller.
        Cust_Status = 5;
    } catch (const std::exception& e) {
        Report("OKButton_Click", "Error # ", &e);
    }
}

void frmSlideDownload::CancelButton_Click() {
    Cust_Status = 17;
}

}  // namespace tabrelle
