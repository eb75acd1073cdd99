/*
 * Records what the code under test asks of the main window, the prompter and the beeper, and feeds
 * back values the test has set. A test fills the public fields first, runs the code, then reads
 * counters, texts and lists from the same objects. Nothing is shown or sounded, and the records
 * grow over the object's life unless the test clears them.
 */
#pragma once
// Stand-ins for tests: a main window that records what the foundation asks
// of it, a prompter with scripted answers, and a beeper that records tones.
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/mainwindow.h"
#include "app/foundation/prompter.h"
#include "platform/sound/sound.h"

namespace tabrelle::testing {

class RecordingMainWindow : public IMainWindow {
public:
    wxTopLevelWindow* form = nullptr;
    int errorButtonEnabled = 0;
    int enabledAndShown = 0;
    std::string saveAlwaysText;
    std::map<int, std::string> statusPanels;
    // Three states: -1 until the first call, then 0 or 1, so a test can tell "not set" from
    // "switched off".
    int autoLoopChecked = -1;
    double rightPaneWidth = 9600;
    bool autoControlsChecked = true, hotKeyListChecked = true;
    std::map<std::string, bool> bandNewRow;
    std::map<std::string, double> bandWidth;
    std::vector<std::string> urlList;
    std::map<int, wxWindow*> browsers;

    wxTopLevelWindow* Form() override { return form; }
    void EnableErrorButton() override { ++errorButtonEnabled; }
    void EnableAndShow() override { ++enabledAndShown; }
    void SetSaveAlwaysItemText(const std::string& t) override { saveAlwaysText = t; }
    void SetStatusPanelText(int panel, const std::string& t) override { statusPanels[panel] = t; }
    void SetSlideShowAutoLoopChecked(bool c) override { autoLoopChecked = c ? 1 : 0; }
    double RightPaneWidth() override { return rightPaneWidth; }
    bool AutoControlsToolBarChecked() override { return autoControlsChecked; }
    bool HotKeyListToolBarChecked() override { return hotKeyListChecked; }
    // A key the test has not set reads as false and, since operator[] inserts, is in the map
    // afterwards. BandWidth gives 0 in the same way.
    bool BandNewRow(const std::string& key) override { return bandNewRow[key]; }
    double BandWidth(const std::string& key) override { return bandWidth[key]; }
    int URLListCount() override { return static_cast<int>(urlList.size()); }
    std::string URLListItem(int i) override { return urlList.at(static_cast<size_t>(i)); }
    void URLListInsert(const std::string& t, int i) override {
        // An index past the end appends: 5 in a list of two inserts at 2. A negative index turns
        // into a huge size_t and so appends too.
        urlList.insert(urlList.begin() + std::min<size_t>(static_cast<size_t>(i), urlList.size()), t);
    }
    wxWindow* BrowserWindow(int panel) override { return browsers.count(panel) ? browsers[panel] : nullptr; }
};

struct ShownBox {
    std::string prompt;
    int style;
    std::string title;
};

class ScriptedPrompter : public IPrompter {
public:
    std::vector<ShownBox> shown;
    std::deque<int> answers;  // vbOK when empty
    int MsgBox(const std::string& prompt, unsigned style, const std::string& title) override {
        shown.push_back({prompt, static_cast<int>(style), title});
        if (answers.empty()) return vbOK;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    bool InputBox(const std::string& prompt, const std::string& title, const std::string&, std::string& answer) override {
        // Style -1 marks an input box among the recorded boxes. The call acts as a cancelled
        // prompt and takes nothing from the queued answers.
        shown.push_back({prompt, -1, title});
        answer.clear();
        return false;
    }
};

class RecordingBeeper : public sound::IBeeper {
public:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tones;
    void Beep(std::uint32_t hz, std::uint32_t ms) override { tones.emplace_back(hz, ms); }
};

}  // namespace tabrelle::testing
