/*
 * Turns each command from the feature windows into a line of text in one shared list, so a test
 * can check what was asked and in what order. Some commands also change state: adding a panel
 * makes it the active one, and the mode text and loading notice keep their latest value. The
 * questions for the active panel and the main form are answered from fields and leave no entry.
 */
#pragma once
// A feature host for tests: records every call in order and answers from
// fields the test sets.
#include <string>
#include <vector>

#include "app/features/host/feature_host.h"

namespace tabrelle::testing {

// SetFeatureHost keeps a plain pointer, so a test must put the former host back before this object
// goes away.
class RecordingFeatureHost : public IFeatureHost {
public:
    std::int16_t activePanel = 0;
    std::int16_t panelCount = 1;        // the next new panel's number
    bool addSucceeds = true;
    wxTopLevelWindow* mainForm = nullptr;
    std::vector<std::string> calls;     // "Name(args)" in order
    std::vector<std::string> opened;    // URLs given to AddWebBrowser
    std::vector<std::string> navigated; // URLs given to NavigatePanel
    std::string modeDetail;
    std::string stopLoadInfo;
    bool stopLoadShown = false;

    std::int16_t ActivePanel() override { return activePanel; }
    void NavigatePanel(std::int16_t& panel, const std::string& url, bool f1, bool f2,
                       const std::string& headers) override {
        // The two flags become adjacent digits: panel 2, URL u, true, false and empty headers give
        // NavigatePanel(2,u,10,).
        calls.push_back("NavigatePanel(" + std::to_string(panel) + "," + url + "," + (f1 ? "1" : "0") +
                        (f2 ? "1" : "0") + "," + headers + ")");
        navigated.push_back(url);
    }
    bool AddWebBrowser(std::int16_t& newPanel, const std::string& url, const std::string& headers,
                       bool noNavigate) override {
        // Recorded before the success check, so a refused panel still shows in calls but not in
        // opened, and newPanel keeps its value.
        calls.push_back("AddWebBrowser(" + url + "," + headers + "," + (noNavigate ? "1" : "0") + ")");
        if (!addSucceeds) return false;
        opened.push_back(url);
        newPanel = panelCount++;
        activePanel = newPanel;
        return true;
    }
    void FocusActiveBrowser() override { calls.push_back("FocusActiveBrowser"); }
    void SetModeDetail(const std::string& text, bool bold, bool italic) override {
        modeDetail = text;
        calls.push_back("SetModeDetail(" + text + "," + (bold ? "1" : "0") + (italic ? "1" : "0") + ")");
    }
    void ClearModeTitle() override { calls.push_back("ClearModeTitle"); }
    void ClearModeDetail() override {
        modeDetail.clear();
        calls.push_back("ClearModeDetail");
    }
    void ShowRotationStatus() override { calls.push_back("ShowRotationStatus"); }
    void ShowStopLoad() override {
        stopLoadShown = true;
        calls.push_back("ShowStopLoad");
    }
    void StopLoadInfoLabel(const std::string& text) override {
        stopLoadInfo = text;
        calls.push_back("StopLoadInfoLabel(" + text + ")");
    }
    void StopLoadToTop() override { calls.push_back("StopLoadToTop"); }
    void UnloadStopLoad() override {
        stopLoadShown = false;
        calls.push_back("UnloadStopLoad");
    }
    wxTopLevelWindow* MainForm() override { return mainForm; }

    // Compares whole entries, so the arguments must be written out exactly as the recording method
    // joins them.
    int Count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
};

}  // namespace tabrelle::testing
