#pragma once
// What the keyboard, URL-box and hot-key handlers reach of the main window
// beyond the panel procedures: the hot-key bar and its band, the rotation
// button, the URL box, focus, the two relay timers, the hot-key and help
// windows and the idle queue. The form implements it; tests record it.
#include <functional>
#include <string>

#include "app/mainwindow/keys_rules.h"

namespace tabrelle::keys {

// The window's commands that keys run, each by its row of the command table.
enum class KeyCommand { SaveCurrentURL, OpenAllSavedURLs, AssignHotKey, FindInPage, ReadHelpFile };

class IKeyView {
public:
    virtual ~IKeyView() = default;

    // ---- the hot-key bar HotKeyBar1 and its cool-bar band "HotKeyList" ----
    virtual bool HotKeyBandVisible() = 0;
    virtual void LayoutBar(BarLayout layout) = 0;
    virtual bool BarButtonEnabled(int type, int n) = 0;
    virtual std::string BarButtonURL(int type, int n) = 0;
    virtual void SetBarButton(int type, int n, const std::string& caption, const std::string& url) = 0;
    virtual void RefreshCoolBar() = 0;
    // Toolbar1's StartRotating is pressed.
    virtual bool RotationRunning() = 0;

    // ---- the URL box tbURL ----
    virtual std::string BoxText() = 0;
    virtual void SetBoxText(const std::string& text) = 0;
    // The selected list entry; -1 when none.
    virtual int BoxListIndex() = 0;
    virtual std::string BoxListItem(int index) = 0;
    virtual void BoxListRemove(int index) = 0;
    virtual void BoxListInsert(const std::string& text, int index) = 0;
    virtual bool BoxLocked() = 0;
    virtual void SetBoxLocked(bool locked) = 0;
    virtual void SelectAllBoxText() = 0;
    virtual void FocusBox() = 0;

    // ---- focus elsewhere ----
    virtual void FocusGrid() = 0;   // the panel list MSFlexGrid1
    virtual void FocusForm() = 0;   // the main window itself

    // ---- timers and the hot-key pop-up menu ----
    virtual void SetFocusRelayEnabled(bool enabled) = 0;      // timerTBURLFocus
    virtual void SetHotKeyMgtRelayEnabled(bool enabled) = 0;  // TimerHotKeyMgtRelay
    virtual void PopUpHotKeyMenu() = 0;                       // mnuHotKeyRightClick at the mouse

    // ---- other windows ----
    virtual bool HotKeyEditorLoaded() = 0;
    virtual void FireHotKeyEditorFocusTimer() = 0;
    virtual void OpenHotKeyEditor(const std::string& url) = 0;
    virtual void ShowHotKeyList() = 0;
    // The help topic in the help book's "main" window; false when no help
    // window came up.
    virtual bool OpenHelpTopic(const std::string& topic) = 0;
    virtual void RunCommand(KeyCommand command) = 0;
    virtual void FocusFindDialog() = 0;
    // File's "Mark Images" command, only while its item is enabled.
    virtual void MarkImages() = 0;
    // StatusBar1's panel 1.
    virtual void SetStatusText(const std::string& text) = 0;

    // ---- the event loop ----
    // Runs fn at the next idle turn (dropped when the window is gone).
    virtual void Defer(std::function<void()> fn) = 0;
    virtual void DoEvents() = 0;
};

}  // namespace tabrelle::keys
