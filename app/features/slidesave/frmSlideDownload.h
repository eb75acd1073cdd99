#pragma once
// The small "File Save Location" dialog of the slide show: shows the file
// name and folder the main window proposes, lets the user pick others
// through a save-file chooser, refuses names that exist, and keeps whether
// to be asked every time. The main window polls Cust_Status (1 open, 5 OK,
// 17 Cancel), copies the file and closes the dialog.
#include <cstdint>
#include <string>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

class wxButton;

namespace tabrelle {

class frmSlideDownload : public wxDialog {
public:
    explicit frmSlideDownload(wxWindow* owner);

    // ---- the caller's properties ----
    const std::string& Cust_FileName() const { return fileName_; }
    void SetCust_FileName(const std::string& name);
    const std::string& Cust_PathName() const { return pathName_; }
    void SetCust_PathName(const std::string& path);
    std::int16_t Cust_Status = 1;
    bool Cust_RealSave = false;
    bool Cust_bdup = false;
    std::string Cust_OriginalFile;
    std::string Cust_dialogboxtitle;

    // Runs the save-file chooser as the cbPath button does.
    void openCmdDialog();

    // ---- the controls ----
    wxStaticText* Label2 = nullptr;
    wxStaticText* lbFileName = nullptr;
    wxStaticText* Label1 = nullptr;
    wxStaticText* lbLocation = nullptr;
    wxButton* cbPath = nullptr;
    wxCheckBox* ckPrompt = nullptr;
    wxButton* OKButton = nullptr;
    wxButton* CancelButton = nullptr;

    void cbPath_Click();
    void OKButton_Click();
    void CancelButton_Click();

    // The folder of a chosen path (without a trailing "/") and its name.
    static void SplitChosen(const std::string& chosen, std::string& folder, std::string& name);
    // Folder, a "/" when it does not end with one, and the name.
    static std::string FullPath(const std::string& folder, const std::string& name);

private:
    void Form_Load();
    void ChooseFile();
    std::string fileName_, pathName_;
};

}  // namespace tabrelle
