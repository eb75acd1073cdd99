#pragma once
// The hot-key list "Hotkeys": all 24 combinations as the bar holds them,
// with a pop-up menu to edit a combination's address or caption or delete
// its address. Every change is written at once and the bar reloaded.
#include <wx/dialog.h>
#include <wx/menu.h>

#include <optional>
#include <string>

#include "app/features/hotkeys/hosted_button.h"
#include "app/features/hotkeys/hotkey_rules.h"

class wxStaticText;
class wxListCtrl;
class wxKeyEvent;

namespace tabrelle::hotkeys {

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
    wxListCtrl* ListView1 = nullptr;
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
