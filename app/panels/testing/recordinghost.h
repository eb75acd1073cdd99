/*
 * Keeps the window side of the panels in plain public fields, which a test sets beforehand and
 * reads afterwards. LoadBrowser makes a FakeControl, which makes its own FakeBrowser; a Navigate2
 * call on the control changes the browser's location, and both then report it. Time stands still
 * until the test calls Advance, which ticks the enabled timers in order of their due times. Work
 * passed to CallAfter likewise waits for RunIdle. Hooks run in the middle of a read or a yield, so
 * a test can change the state at the points where real events could.
 */
#pragma once
// For tests of the panel procedures without a main window: a host that
// records what is asked of it, browser host controls that answer by
// dispatch id and record their calls, and browser objects whose events a
// test fires.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>

#include "app/panels/panelhost.h"
#include "platform/com/object.h"
#include "platform/webkit/webbrowser.h"

namespace tabrelle::testing {

// Handlers capture this and read the fields at call time, so a test may change location or
// document between two calls and the next read shows it.
class FakeBrowser final : public com::DispatchObject {
public:
    // The connection point belongs to the base object, which is fully built before events_ is
    // bound to it.
    FakeBrowser() : DispatchObject(webbrowser::IID_IWebBrowser2), events_(addEvents(webbrowser::DIID_DWebBrowserEvents2)) {
        table().get("LocationURL", 3, [this](com::DispCall& c) {
            c.setResult(Variant(location));
            return S_OK;
        });
        table().get("Document", 18, [this](com::DispCall& c) {
            // The hook runs before the document is fetched, so a document it swaps or clears is
            // what the caller gets. Unlike the hooks in FakeDocument and FakeControl it is not
            // used up, and runs again on the next read.
            if (onRead) onRead();
            c.setResult(Variant(static_cast<IDispatch*>(document.get())));
            return S_OK;
        });
        // The state is fixed at 4, the value for a completely loaded page, whatever the document
        // field holds.
        table().get("ReadyState", 37, [](com::DispCall& c) {
            c.setResult(Variant(std::int32_t{4}));
            return S_OK;
        });
        table().get("Width", 206, [](com::DispCall& c) {
            c.setResult(Variant(std::int32_t{480}));
            return S_OK;
        });
    }
    void Fire(DISPID id, std::vector<Variant>& args) { events_.Fire(id, args); }
    // Lets a test see whether a sink has connected to the events or let go of them.
    size_t Listeners() const { return events_.sinkCount(); }
    std::string location;
    ComPtr<IDispatch> document;  // any object stands for a loaded document
    // Runs as the document is read: the engine lets events run there.
    std::function<void()> onRead;

private:
    com::ConnectionPoint& events_;
};

// A page document: its title, domain, protocol and body's scroll position.
class FakeDocument final : public com::DispatchObject {
public:
    // One object plays the document, its body and its active element. Code that goes through body
    // to scrollTop comes back to this same table, so a test finds the result in the fields of the
    // document itself.
    FakeDocument() : DispatchObject(GuidLiteral("{5C0A77E1-3E0B-4F39-9D5A-2C0F0E1B7A11}")) {
        table().get("title", 1, [this](com::DispCall& c) {
            c.setResult(Variant(title));
            return S_OK;
        });
        table().get("domain", 2, [this](com::DispCall& c) {
            // Makes the property fail as a call, which is a different path for the caller than an
            // empty domain.
            if (failDomain) return E_FAIL;
            c.setResult(Variant(domain));
            return S_OK;
        });
        table().get("protocol", 3, [this](com::DispCall& c) {
            c.setResult(Variant(protocol));
            return S_OK;
        });
        table().get("body", 4, [this](com::DispCall& c) {
            // The read itself fails here; it does not succeed with an empty value.
            if (noBody) return E_FAIL;
            c.setResult(Variant(static_cast<IDispatch*>(this)));
            return S_OK;
        });
        // Put and get share one dispatch id, and the kind of call decides which handler runs.
        table().put("scrollTop", 5, [this](com::DispCall& c) {
            scrollTop = c.value().asI4();
            return S_OK;
        });
        table().put("scrollLeft", 6, [this](com::DispCall& c) {
            scrollLeft = c.value().asI4();
            return S_OK;
        });
        table().get("scrollTop", 5, [this](com::DispCall& c) {
            c.setResult(Variant(scrollTop));
            return S_OK;
        });
        table().get("scrollLeft", 6, [this](com::DispCall& c) {
            c.setResult(Variant(scrollLeft));
            return S_OK;
        });
        // The document stands for its own active element.
        table().get("activeElement", 7, [this](com::DispCall& c) {
            if (auto f = std::move(onActiveElement)) f();
            c.setResult(Variant(static_cast<IDispatch*>(this)));
            return S_OK;
        });
        table().method("focus", 8, [this](com::DispCall&) {
            ++focused;
            return S_OK;
        });
    }
    std::string title, domain, protocol = "HyperText Transfer Protocol";
    bool failDomain = false, noBody = false;
    // Runs (once) as the active element is read: the engine lets events run there.
    std::function<void()> onActiveElement;
    int focused = 0;
    // Starting at -1 tells a document that was not scrolled from one that was scrolled to 0.
    std::int32_t scrollTop = -1, scrollLeft = -1;
};

// The control and its browser have separate document fields. A test whose code reads the page by
// both ways must set both.
class FakeControl final : public com::DispatchObject {
public:
    FakeControl() : DispatchObject(GuidLiteral("{38FE67EA-82F3-4454-9FA0-6F14335052AA}")) {
        browser = com::MakeObject<FakeBrowser>();
        // Registers methods that note their name in calls and succeed. The name is captured as a
        // bare pointer, which holds because the names passed in are string literals.
        auto rec = [this](const char* name, DISPID id) {
            table().method(name, id, [this, name](com::DispCall& c) {
                calls.push_back(name);
                // The new address is in force at once and no event is fired; a test that needs the
                // navigation events sends them through the browser's Fire.
                if (std::string(name) == "Navigate2") {
                    navigations.push_back(c.arg(0).asString());
                    // An entry is added even when the headers argument is left out, so headers and
                    // navigations stay in step: headers[1] belongs to navigations[1].
                    headers.push_back(c.has(4) ? c.arg(4).asString() : "");
                    browser->location = c.arg(0).asString();
                }
                return S_OK;
            });
        };
        for (auto [n, id] : std::vector<std::pair<const char*, DISPID>>{
                 {"Home", 15}, {"Navigate2", 25}, {"SetFocusHTMLActiveElement", 32}, {"Stop", 33},
                 {"ActivateInPlace", 38}, {"Remove", 39}})
            rec(n, id);
        table().method("Document", 18, [this](com::DispCall& c) {
            if (auto f = std::move(onDocument)) f();
            c.setResult(Variant(static_cast<IDispatch*>(document.get())));
            return S_OK;
        });
        // GetWebBrowser and GetApplication give the same browser object, and failWebBrowser makes
        // both fail.
        auto give = [this](com::DispCall& c) {
            if (failWebBrowser) return E_FAIL;
            c.setResult(Variant(static_cast<IDispatch*>(browser.get())));
            return S_OK;
        };
        table().method("GetWebBrowser", 21, give);
        table().method("GetApplication", 34, give);
        table().method("ReadyState", 37, [this](com::DispCall& c) {
            c.setResult(Variant(readyState));
            return S_OK;
        });
        // Read from the browser, so that the control and the browser cannot disagree about the
        // address.
        table().get("LocationURL", 3, [this](com::DispCall& c) {
            c.setResult(Variant(browser->location));
            return S_OK;
        });
        table().get("SecureConnection", 45, [this](com::DispCall& c) {
            c.setResult(Variant(secure));
            return S_OK;
        });
        for (auto [n, id] : std::vector<std::pair<const char*, DISPID>>{{"DownloadControl", 5}, {"HostInfoFlags", 6},
                                                                      {"RegisterAsBrowser", 8},
                                                                      {"RegisterAsDropTarget", 9},
                                                                      {"TopLevelContainer", 11}, {"WBVisible", 13},
                                                                      {"SuppressScriptErrors", 14}}) {
            // The handlers outlive this loop, so they capture their own copy of the key. A
            // property read before it was set gives a default Variant.
            std::string key = n;
            table().put(n, id, [this, key](com::DispCall& c) {
                props[key] = c.value();
                return S_OK;
            });
            table().get(n, id, [this, key](com::DispCall& c) {
                c.setResult(props[key]);
                return S_OK;
            });
        }
    }
    ComPtr<FakeBrowser> browser;
    ComPtr<FakeDocument> document;  // null: no page
    // Runs (once) as the document is read.
    std::function<void()> onDocument;
    bool failWebBrowser = false;
    std::int32_t readyState = 4;
    bool secure = false;  // the engine's answer for the connection of the page
    std::vector<std::string> calls, navigations, headers;
    std::map<std::string, Variant> props;
};

// Setters mostly store the latest value in a field, while log keeps the order of selected calls
// across different kinds, so a test can check that one step came before another.
class RecordingPanelHost : public IPanelHost {
public:
    // Keyed by control index, so gaps are possible after an unload.
    std::map<int, ComPtr<FakeControl>> controls;
    std::set<int> thumbs;
    std::map<std::pair<int, int>, bool> timers;  // (control index, timer) -> enabled
    std::vector<std::string> log;                 // timer switches and other calls, in order
    std::vector<std::string> grid;
    std::string gridTag;
    std::vector<std::string> menu;
    bool webPanelMenuEnabled = false;
    std::map<std::string, bool> enabled;
    std::map<std::string, bool> checked;
    bool rotation = false;
    std::map<int, std::string> status;
    std::string urlBox;
    std::vector<std::string> urlList;
    std::vector<int> front;
    std::map<int, int> widths;
    int failBrowserAt = -1;     // LoadBrowser fails at this control index
    int failWebBrowserAt = -1;  // that control's GetWebBrowser fails
    std::int32_t newReadyState = 4;
    int linkClickMs = -1;
    std::string modeTitle;
    std::vector<std::function<void()>> idle;
    int doEvents = 0;
    std::vector<std::string> boxes;

    // The queue is taken out before it runs. Work that calls CallAfter therefore waits for the
    // next RunIdle, and adding it does not disturb the loop.
    void RunIdle() {
        auto work = std::move(idle);
        idle.clear();
        for (auto& f : work) f();
    }
    // The lookup adds an entry if there is none, so asking about an unknown timer leaves it in
    // timers as disabled.
    bool On(int c, PanelTimer t) { return timers[{c, static_cast<int>(t)}]; }

    // A clock the test drives: an enabled timer ticks every interval from
    // the moment it was enabled; tick(c, t) stands for the main window's
    // tick handler.
    std::int64_t now = 0;
    // Due times on the test's clock. SetTimerEnabled adds an entry when a timer goes on and erases
    // it when the timer goes off.
    std::map<std::pair<int, int>, std::int64_t> due;
    std::map<std::pair<int, int>, int> intervals;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> dropDowns;
    int padlock = -1;  // -1: never set
    std::string padlockTip;
    bool urlBoxLocked = false;
    // An interval set through SetTimerInterval wins over the defaults below.
    int Interval(int c, PanelTimer t) {
        auto it = intervals.find({c, static_cast<int>(t)});
        if (it != intervals.end()) return it->second;
        switch (t) {
            case PanelTimer::ResetUserClicked: return 250;
            case PanelTimer::PageFinished: return 75;
            case PanelTimer::PageTimeout: return 1500;
            case PanelTimer::DrawThumb: return 125;
            default: return 1000;
        }
    }
    // A timer with an interval of 75 enabled at 0 ticks at 75 and 150 during Advance(200). Its
    // next due time, 225, lies past the end, so the loop stops and the clock is set to 200. A
    // timer due exactly at the end still ticks.
    void Advance(std::int64_t ms, const std::function<void(int, PanelTimer)>& tick) {
        const std::int64_t end = now + ms;
        for (;;) {
            // Searched afresh in each round, because a tick may switch timers on or off. Of timers
            // due at the same time, the one with the lower control index goes first, then the one
            // with the lower timer number.
            auto next = std::min_element(due.begin(), due.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
            if (next == due.end() || next->second > end) break;
            // The key is copied because a tick that turns this timer off erases the entry that
            // next points to.
            const auto k = next->first;
            now = next->second;
            // The next due time is set before the tick. A tick that disables the timer can thus
            // erase it, and one that leaves the timer alone gets it repeated.
            next->second += Interval(k.first, static_cast<PanelTimer>(k.second));
            tick(k.first, static_cast<PanelTimer>(k.second));
        }
        now = end;
    }
    int FrontControl() const { return front.empty() ? -1 : front.back(); }

    // The number of loaded controls, not the highest index: with 0 and 2 loaded the answer is 2.
    int BrowserCount() override { return static_cast<int>(controls.size()); }
    ComPtr<IDispatch> Browser(std::int16_t c) override {
        auto it = controls.find(c);
        return it == controls.end() ? nullptr : ComPtr<IDispatch>(static_cast<IDispatch*>(it->second.get()));
    }
    // A refused load leaves no entry behind. The failure flag and the ready state are copied at
    // this moment, so changing the host's fields later affects only controls loaded afterwards.
    ComPtr<IDispatch> LoadBrowser(std::int16_t c) override {
        if (c == failBrowserAt) return nullptr;
        controls[c] = com::MakeObject<FakeControl>();
        controls[c]->failWebBrowser = c == failWebBrowserAt;
        controls[c]->readyState = newReadyState;
        return Browser(c);
    }
    // Gives up the host's own reference; a control that is still held elsewhere lives on. The
    // index is noted even if nothing was loaded there.
    void UnloadBrowser(std::int16_t c) override {
        controls.erase(c);
        unloaded.push_back(c);
    }
    std::vector<int> unloaded;
    // True only if the picture was not loaded before.
    bool LoadThumbPicture(std::int16_t c) override { return thumbs.insert(c).second; }
    void UnloadThumbPicture(std::int16_t c) override { thumbs.erase(c); }
    void LoadTimer(std::int16_t c, PanelTimer t) override { timers[{c, static_cast<int>(t)}] = false; }
    void UnloadTimer(std::int16_t c, PanelTimer t) override { timers.erase({c, static_cast<int>(t)}); }
    void SetTimerEnabled(std::int16_t c, PanelTimer t, bool on) override {
        const std::pair<int, int> k{c, static_cast<int>(t)};
        // Enabling a timer that is already on keeps its due time: with an interval of 1000,
        // switched on at 0 and again at 600, it still ticks at 1000. To start the wait over, it
        // must be turned off first.
        if (on && !timers[k]) due[k] = now + Interval(c, t);
        if (!on) due.erase(k);
        timers[k] = on;
        log.push_back(std::string(PanelTimerName(t)) + "(" + std::to_string(c) + (on ? ") on" : ") off"));
    }
    bool TimerEnabled(std::int16_t c, PanelTimer t) override { return On(c, t); }
    void SetBrowserVisible(std::int16_t, bool) override {}
    void BringBrowserToFront(std::int16_t c) override { front.push_back(c); }
    void FocusBrowser(std::int16_t c) override { log.push_back("focus " + std::to_string(c)); }
    std::int32_t BrowserWidth(std::int16_t c) override { return widths.count(c) ? widths[c] : 7200; }
    void SetBrowserWidth(std::int16_t c, std::int32_t w) override { widths[c] = w; }

    std::string GridTag() override { return gridTag; }
    void SetGridTag(const std::string& t) override { gridTag = t; }
    int GridRows() override { return static_cast<int>(grid.size()); }
    // Adds an empty picture along with the text, so that a row has the same index in grid and in
    // pictures.
    void GridAddRow(const std::string& text) override {
        grid.push_back(text);
        pictures.emplace_back();
    }
    void GridRemoveRow(int row) override {
        grid.erase(grid.begin() + row);
        // A test may fill grid directly, in which case pictures can be shorter than the row being
        // removed.
        if (static_cast<size_t>(row) < pictures.size()) pictures.erase(pictures.begin() + row);
    }
    std::int32_t rowHeight = 1200, columnWidth = 1500;  // twips
    std::int32_t GridRowHeight(int) override { return rowHeight; }
    void SetGridRowHeight(int, std::int32_t) override {}
    void SetGridCurrentCell(int, int) override {}
    void SetGridCellSettings(std::int32_t, std::int32_t) override {}
    std::string GridCellText(int row) override { return grid.at(static_cast<size_t>(row)); }
    void SetGridCellText(int row, const std::string& t) override {
        // A row outside the grid is ignored here, whereas reading one through GridCellText throws.
        if (row >= 0 && static_cast<size_t>(row) < grid.size()) grid[static_cast<size_t>(row)] = t;
    }
    std::int32_t GridColumnWidth(int) override { return columnWidth; }
    void AdjustGridWidth(bool) override {}
    void ShowActivePanelRow() override {}

    int ViewPanelEntryCount() override { return static_cast<int>(menu.size()); }
    void LoadViewPanelEntry(int index, const std::string& caption) override {
        // Entries must be loaded without gaps: with two entries present, only index 2 is accepted.
        if (static_cast<size_t>(index) != menu.size()) throw std::runtime_error("menu index");
        menu.push_back(caption);
    }
    std::string ViewPanelEntryCaption(int i) override { return menu.at(static_cast<size_t>(i)); }
    void SetViewPanelEntryCaption(int i, const std::string& c) override { menu.at(static_cast<size_t>(i)) = c; }
    void UnloadViewPanelEntry(int i) override {
        // Entry 0 has to stay. Removing a later entry moves those after it down by one.
        if (i <= 0) throw std::runtime_error("item 0 cannot be removed");
        menu.erase(menu.begin() + i);
    }
    void SetViewWebPanelMenuEnabled(bool e) override { webPanelMenuEnabled = e; }

    void SetItemEnabled(const std::string& key, bool e) override { enabled[key] = e; }
    bool ItemChecked(const std::string& key) override { return checked[key]; }
    bool RotationTimerEnabled() override { return rotation; }
    void SetRotationTimerEnabled(bool e) override { rotation = e; }
    void StartLinkClickTimer(int ms) override { linkClickMs = ms; }
    void SetModeTitle(const std::string& t, bool, bool) override { modeTitle = t; }

    // status holds the latest text of a panel, while log shows when it was set, as in "status1
    // Done" for panel 1.
    void SetStatusPanelText(int p, const std::string& t) override {
        status[p] = t;
        log.push_back("status" + std::to_string(p) + " " + t);
    }
    void SetStatusPanelWidth(int, std::int32_t) override {}
    std::int32_t FitStatusPanels(bool) override { return 3000; }
    void LayoutStatusPanels() override {}
    void ResetStatusBar(bool) override { log.push_back("ResetStatusBar"); }
    void StartDownloadAnimation() override { log.push_back("StartDownloadAnimation"); }
    void StopDownloadAnimation() override { log.push_back("StopDownloadAnimation"); }
    void ShowAnimationBox() override {}
    // Nothing is shortened, so a test can compare the full text.
    std::string FitTextToWidth(std::int32_t, const std::string& t) override { return t; }
    // 1440 twips to the inch at 96 pixels to the inch give 15. A test may set another value to
    // stand for a different screen scale.
    double twips = 15;
    double TwipsPerPixelX() override { return twips; }

    std::string URLBoxText() override { return urlBox; }
    void SetURLBoxText(const std::string& t) override {
        urlBox = t;
        log.push_back("url " + t);
    }
    void FocusURLBox() override {}
    int URLListCount() override { return static_cast<int>(urlList.size()); }
    std::string URLListItem(int i) override { return urlList.at(static_cast<size_t>(i)); }
    void URLListInsert(const std::string& t, int i) override { urlList.insert(urlList.begin() + i, t); }
    void URLListRemove(int i) override { urlList.erase(urlList.begin() + i); }

    void ResizeWebBrowser(std::int16_t) override {}
    // This and the next two answers describe a window that is open, active and not minimized, and
    // they do not change during a test.
    bool IsMinimized() override { return false; }
    bool IsActiveWindow() override { return true; }
    bool IsLoaded() override { return true; }
    void ClearContextTargets() override {}
    void MessageBox(const std::string& t) override { boxes.push_back(t); }
    // Runs once at the next DoEvents (events that arrive while a handler yields).
    std::function<void()> onDoEvents;
    void DoEvents() override {
        ++doEvents;
        // The hook is taken out and cleared before it runs. If it yields again it is not entered
        // twice, and it may set a new hook for the following yield.
        if (auto f = std::move(onDoEvents)) {
            onDoEvents = nullptr;
            f();
        }
    }
    void CallAfter(std::function<void()> fn) override { idle.push_back(std::move(fn)); }

    void SetButtonDropDown(const std::string& key,
                           const std::vector<std::pair<std::string, std::string>>& items) override {
        dropDowns[key] = items;
    }
    int ButtonDropDownCount(const std::string& key) override { return static_cast<int>(dropDowns[key].size()); }
    void SetPadlock(int height, const std::string& tip) override {
        padlock = height;
        padlockTip = tip;
    }
    void SetURLBoxLocked(bool locked) override { urlBoxLocked = locked; }
    std::string modeDetail, windowTitle;
    bool modeDetailItalic = false;
    std::int32_t rotationCountdown = 0;
    std::map<std::string, bool> savedURLs;
    void SetModeDetail(const std::string& t, bool, bool italic) override {
        modeDetail = t;
        modeDetailItalic = italic;
    }
    void ClearModeTitle() override { modeTitle.clear(); }
    void ClearModeDetail() override { modeDetail.clear(); }
    void SetMainWindowTitle(const std::string& t) override { windowTitle = t; }
    std::int32_t RotationCountdown() override { return rotationCountdown; }
    // The answer depends on the list's name alone, as the test set it; an unknown name gives
    // false.
    bool SavedURLListHasURL(const std::string& list) override { return savedURLs[list]; }
    std::vector<std::string> slideStatus;
    std::map<std::string, std::string> tags;
    std::map<std::string, std::pair<bool, int>> singleTimers;  // name -> (enabled, interval)
    std::int32_t slideElapsed = -1;
    void ShowSlideStatus(const std::string& t) override { slideStatus.push_back(t); }
    std::string ItemTag(const std::string& key) override { return tags[key]; }
    void SetItemTag(const std::string& key, const std::string& tag) override { tags[key] = tag; }
    void SetSingleTimer(const std::string& name, bool on, int ms) override {
        auto& t = singleTimers[name];
        t.first = on;
        // An interval of 0 keeps the earlier one: after (true, 500), a call with (false, 0) leaves
        // (false, 500).
        if (ms) t.second = ms;
    }
    void SetSlideShowElapsed(std::int32_t s) override { slideElapsed = s; }
    // A due time that is already set stays as it is. The new interval counts from the next tick or
    // the next time the timer is switched on.
    void SetTimerInterval(std::int16_t c, PanelTimer t, int ms) override { intervals[{c, static_cast<int>(t)}] = ms; }

    // Thumbnails are left alone unless a test asks for them; the cell
    // pictures are kept per grid row.
    bool thumbnails = false;
    std::vector<wxImage> pictures;
    int lockedGrid = 0;
    bool columnVisible = true, panelsPressed = false;
    bool DrawsThumbnails() override { return thumbnails; }
    void SetGridCellPicture(int row, const wxBitmap& picture) override {
        if (row < 0) return;
        // Grows the list when a picture arrives for a row past its end, and the rows between get
        // empty images.
        if (pictures.size() <= static_cast<size_t>(row)) pictures.resize(static_cast<size_t>(row) + 1);
        pictures[static_cast<size_t>(row)] = picture.ConvertToImage();
        log.push_back("picture " + std::to_string(row));
    }
    // Counts locks against unlocks, so a test finds 0 here once the calls have been paired.
    void LockGridUpdate(bool locked) override { lockedGrid += locked ? 1 : -1; }
    bool PanelColumnVisible() override { return columnVisible; }
    bool PanelsButtonPressed() override { return panelsPressed; }
    void ShowStatusProgress() override { log.push_back("PanelBar4"); }
};

}  // namespace tabrelle::testing
