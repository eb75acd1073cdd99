#pragma once
// The history window "Browser History URL Selection": the hosts of the
// history index on the left, the chosen host's visited URLs on the right;
// a URL opens in the active panel or a new one. Modeless, topmost while open.
#include <wx/frame.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/features/favorites/hosted_button.h"
#include "app/features/history/cSpecialFolders.h"
#include "app/features/history/history_layout.h"

class wxCheckBox;
class wxListCtrl;
class wxMenu;
class wxStaticText;

namespace tabrelle {

// The history folder found by the window's first load in a program run;
// the main window empties it at start-up.
inline std::string HistoryFolderPath;

class frmSpecialFolders : public wxFrame, private IHistoryLists {
public:
    frmSpecialFolders();
    ~frmSpecialFolders() override;

    // Handlers.
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    bool Form_KeyDown(int keyCode, bool shift, bool control, bool alt);
    void cbHelp_Click();
    void cbClose_Click();
    void cbLeaveOpen_Click();
    void lvLeftBox_Click();
    void lvLeftBox_ColumnClick(int column);
    void lvRightBox_ColumnClick(int column);
    void lvRightBox_ItemClick(long row);
    void lvRightBox_MouseUp(int button, int x, int y);
    void lvRightBox_DblClick();
    void rbLoadURL_Click();
    void rbLoadURLinNewWindow_Click();

    // The step the load reached, and the reader's object.
    int LoadStep() const { return step_; }
    cSpecialFolders* Folders() { return folders_.get(); }
    SortState LeftSort() const { return leftSort_; }
    SortState RightSort() const { return rightSort_; }
    const SFControls& Layout() const { return layout_; }
    void SetMetrics(const SFMetrics& m) { metrics_ = m; }
    // Tests look at the menu instead of showing it, and replace the help.
    std::function<void(wxMenu*)> menuPopper;
    std::function<bool(wxWindow*, const std::string&)> helpOpener;

    // Controls.
    wxStaticText* lbLeft = nullptr;
    wxStaticText* lbRight = nullptr;
    wxStaticText* lbURL = nullptr;
    wxStaticText* lbInstruct2 = nullptr;
    wxCheckBox* cbLeaveOpen = nullptr;
    wxListCtrl* lvLeftBox = nullptr;
    wxListCtrl* lvRightBox = nullptr;
    favorites::HostedButton cbHelp, cbClose;
    wxMenu* rbMenu = nullptr;
    int rbLoadURL = 0, rbLoadURLinNewWindow = 0;

private:
    // The reader fills the lists through these.
    void ClearHosts() override;
    void AddHostRow(const std::string& label, const std::string& hostName, std::size_t urls,
                    std::int32_t hostNumber) override;
    std::optional<std::int32_t> SelectFirstHost() override;
    void ClearUrls() override;
    void AddUrlRow(const HistoryEntry& entry) override;
    void BusyPointer(bool busy) override;
    void CloseWindow() override;

    void SortLeft();
    void SortRight();
    std::string SelectedURL() const;
    void OpenURL(bool newPanel);
    void AfterOpen();
    void OpenHelp(const std::string& handler);
    void Report(const std::string& handler);
    void ApplyLayout();

    std::unique_ptr<cSpecialFolders> folders_;
    std::vector<HistoryEntry> urlRows_;  // item data of lvRightBox rows
    SortState leftSort_{0, true}, rightSort_{1, false};
    SFControls layout_;
    SFMetrics metrics_;
    int step_ = 0;
    int busy_ = 0;
    bool closing_ = false;
};

// The one history window (null when not loaded).
frmSpecialFolders* SpecialFolders();
// The main window's history command: loads the window, whose load shows it.
frmSpecialFolders* LoadSpecialFolders();
// The main window's unload.
void UnloadSpecialFolders();

}  // namespace tabrelle
