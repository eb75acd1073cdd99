#pragma once
// The source viewer: the HTML, raw HTML or text of the active panel's page
// or one of its frames, with find, copy, save and print. One at a time.
#include <cstdint>
#include <functional>
#include <string>

#include <wx/frame.h>

#include "platform/com/com.h"

class wxChoice;
class wxMenu;
class wxMenuItem;
class wxPanel;
class wxPrintout;
class wxRadioButton;
class wxStaticBox;
class wxStyledTextCtrl;

namespace tabrelle {

class cSinkArrayClass;

// Where the viewer reads the page, asked at each read so that it follows
// the panel that is active at that moment.
struct ViewSourcePage {
    // The active panel's state object (read at browser version 5.0).
    std::function<cSinkArrayClass*()> activePanel;
    // The active panel's browser host control (read directly otherwise).
    std::function<ComPtr<IDispatch>()> activeBrowser;
};
// The program's panels: SinkArray(ActivePanel) and WebBrowser1(MapArray(ActivePanel)).
ViewSourcePage ActivePanelPage();

class frmViewSource;
// The View menu's command: loads the viewer for the page (it shows
// itself), or shows the loaded one and brings it to the front.
frmViewSource* ShowViewSource(wxWindow* owner, ViewSourcePage page = ActivePanelPage());

class frmViewSource : public wxFrame {
public:
    // The loaded viewer; null when none.
    static frmViewSource* Loaded();
    ~frmViewSource() override;

    // Read and written by the find dialog.
    std::string Cust_FindString;
    std::int32_t Cust_FindStart = -99;
    std::int32_t Cust_FindEnd = 0;
    bool Cust_FindWholeWord = false;
    bool Cust_FindMatchCase = false;
    bool Cust_FindNoHighlight = false;

    // One search with the current find values.
    void FindText();

    // Handlers, by the names of the controls and menu items.
    void cbFrame_Click();
    void OptionHTML_Click();
    void OptionRawHTML_Click();
    void OptionText_Click();
    void fmuFileSaveAs_Click();
    void fmuPrint_Click();
    void fmuExit_Click();
    void emuCopy_Click();
    void emuSelectAll_Click();
    void emuEditFind_Click();
    void emuEditFindAgain_Click();
    void hmuHelp_Click();
    void rcmuSaveAs_Click();
    void rcmuPrint_Click();
    void rcmuCopy_Click();
    void rcmuSelectAll_Click();
    void tbText_SelChange();
    void tbText_MouseUp(int button, const wxPoint& at);
    // F1 without Shift, Ctrl or Alt; true when the key was taken.
    bool Form_KeyDown(int keyCode, bool shift, bool ctrl, bool alt);
    void Form_Resize();
    // Unloads the window (Close, the window's close box).
    void Unload();
    bool Unloading() const { return unloading_; }

    wxChoice* cbFrame = nullptr;
    wxStaticBox* Frame1 = nullptr;
    wxRadioButton* OptionHTML = nullptr;
    wxRadioButton* OptionRawHTML = nullptr;
    wxRadioButton* OptionText = nullptr;
    wxStyledTextCtrl* tbText = nullptr;
    wxMenuItem* fmuFileSaveAs = nullptr;
    wxMenuItem* fmuPrint = nullptr;
    wxMenuItem* fmuExit = nullptr;
    wxMenuItem* emuCopy = nullptr;
    wxMenuItem* emuSelectAll = nullptr;
    wxMenuItem* emuEditFind = nullptr;
    wxMenuItem* emuEditFindAgain = nullptr;
    wxMenu* hmuHelp = nullptr;
    wxMenu* rcmuRightClick = nullptr;
    wxMenuItem* rcmuSaveAs = nullptr;
    wxMenuItem* rcmuPrint = nullptr;
    wxMenuItem* rcmuCopy = nullptr;
    wxMenuItem* rcmuSelectAll = nullptr;

    // Prints a prepared printout; the system's printer with the settings
    // the print dialog chose unless a test puts in its own. False on failure.
    std::function<bool(wxPrintout&)> PrintOut;
    // Pops up a menu at a point of the text box; the window's own pop-up
    // unless a test puts in its own.
    std::function<void(wxMenu*, const wxPoint&)> PopUp;
    // The help viewer's window of the last Help (null when it failed).
    wxWindow* HelpWindow() const { return helpWindow_; }

private:
    friend frmViewSource* ShowViewSource(wxWindow* owner, ViewSourcePage page);
    frmViewSource(wxWindow* owner, ViewSourcePage page);
    void BuildMenus();
    void Form_Load();
    void FillList();
    void LoadSourceText();
    void Save();
    void Print();
    void Copy();
    void SelectAll();
    void Help();
    ComPtr<IDispatch> DirectDocument();

    ViewSourcePage page_;
    wxPanel* panel_ = nullptr;
    wxWindow* helpWindow_ = nullptr;
    bool unloading_ = false;
};

}  // namespace tabrelle
