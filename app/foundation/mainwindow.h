#pragma once
// What the foundation needs of the main window. The main window implements
// this and registers itself; until it does, calls that need it do nothing
// (and tests put a recording implementation in its place).
#include <cstdint>
#include <string>

class wxTopLevelWindow;
class wxWindow;

namespace tabrelle {

class IMainWindow {
public:
    virtual ~IMainWindow() = default;

    // The form itself (owner for centring, carrier of the instance marker).
    virtual wxTopLevelWindow* Form() = 0;
    // Toolbar2's button "ERROR".
    virtual void EnableErrorButton() = 0;
    // Enabled, made visible and shown (the alarm dialog's OK).
    virtual void EnableAndShow() = 0;

    // The text of the "Always" item under Toolbar3's "Save" button.
    virtual void SetSaveAlwaysItemText(const std::string& text) = 0;
    // A status-bar panel's text, panels counted from 1.
    virtual void SetStatusPanelText(int panel, const std::string& text) = 0;
    // Check mark of vmuLinkedImageSlideShowAutoLoop.
    virtual void SetSlideShowAutoLoopChecked(bool checked) = 0;
    // Width of the right-hand pane pbRightBox, in twips.
    virtual double RightPaneWidth() = 0;
    // Check marks of vmuViewAutoControlsToolBar and vmuViewHotKeyListToolBar.
    virtual bool AutoControlsToolBarChecked() = 0;
    virtual bool HotKeyListToolBarChecked() = 0;
    // Cool-bar band by key ("URL", "HotKeyList"): starts a new row; width in twips.
    virtual bool BandNewRow(const std::string& key) = 0;
    virtual double BandWidth(const std::string& key) = 0;

    // The URL box's list, entry 0 first.
    virtual int URLListCount() = 0;
    virtual std::string URLListItem(int index) = 0;
    virtual void URLListInsert(const std::string& text, int index) = 0;

    // The browser window of a web panel (through the panel map); null when none.
    virtual wxWindow* BrowserWindow(int panel) = 0;
};

IMainWindow* MainWindow();
void SetMainWindow(IMainWindow* window);

}  // namespace tabrelle
