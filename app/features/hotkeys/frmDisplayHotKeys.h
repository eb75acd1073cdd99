#pragma once
// The hot-key list "Hotkeys": all 24 combinations as the bar holds them,
// with a pop-up menu to edit a combination's address or caption or delete
// its address. Every change is written at once and the bar reloaded.
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/comctl/hosted_control.h"
#include "app/features/hotkeys/hotkey_rules.h"

class wxStaticText;
class wxKeyEvent;

namespace tabrelle::hotkeys {

using comctl::HostedButton;

// The list view of the rows it holds. The toolkit's list gives a font to a
// whole row only, so an Alt row, whose FKey text is bold, is bold throughout.
class HotKeyListView : public wxListCtrl {
public:
    HotKeyListView(wxWindow* parent, const wxPoint& pos, const wxSize& size);
    void SetRows(std::vector<ListRow> rows);
    const std::vector<ListRow>& Rows() const { return rows_; }
    bool IsBoldRow(long item) const;

private:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

    std::vector<ListRow> rows_;
    mutable wxItemAttr bold_;
};

// The system measures the layout uses; tests fix them.
ListMetrics CurrentListMetrics();
void SetListMetricsForTests(std::optional<ListMetrics> metrics);

class frmDisplayHotKeys : public wxDialog {
public:
    // The one window, loaded and shown modeless on first use.
    static frmDisplayHotKeys& Instance();
    static frmDisplayHotKeys* Loaded();
    static void UnloadIfLoaded();

    // Column keys and their order.
    static constexpr const char* kColumnKeys[4] = {"FKey", "Ctrl", "Caption", "URL"};
    static int ColumnIndex(const std::string& key);

    void enumList();
    void Form_KeyDown(int& KeyCode, int& Shift);
    void Form_Resize();
    // The right button released over the list (pops the menu up).
    void ListView1_MouseUp(int button);
    void hkmuDelete_Click();
    void hkmuEditCaption_Click();
    void hkmuEditURL_Click();
    void cbHelp_Click();
    void cbClose_Click();
    void Unload();

    // The selected row, 1 to 24, or 0 when none is.
    int SelectedRow() const;
    void SelectRow(int row);
    // A cell of row 1 to 24 by column key.
    std::string Cell(int row, const std::string& key) const;

    wxStaticText* lbInstructions = nullptr;
    HotKeyListView* ListView1 = nullptr;
    HostedButton cbHelp, cbClose;
    // The pop-up menu "HotKeysMenu"; its name is never shown.
    wxMenu hkmuMenu;
    wxMenuItem* hkmuEditURL = nullptr;
    wxMenuItem* hkmuEditCaption = nullptr;
    wxMenuItem* hkmuDelete = nullptr;

private:
    frmDisplayHotKeys();
    void Form_Load();
    void EditValue(bool url);
    void OnCharHook(wxKeyEvent& e);

    bool unloaded_ = false;
};

}  // namespace tabrelle::hotkeys
