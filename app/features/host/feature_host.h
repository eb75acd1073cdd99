#pragma once
// What the feature windows (favourites, history) ask of the web panels and
// the main window. The main window implements it and puts itself in place;
// until it does, the calls do nothing (a new panel is never made) and tests
// put in a recording implementation.
#include <cstdint>
#include <string>

class wxTopLevelWindow;

namespace tabrelle {

class IFeatureHost {
public:
    virtual ~IFeatureHost() = default;

    // The number of the panel shown in the right-hand pane.
    virtual std::int16_t ActivePanel() = 0;
    // Navigates that panel's browser to the URL.
    virtual void NavigatePanel(std::int16_t& panel, const std::string& url, bool flag1, bool flag2,
                               const std::string& headers) = 0;
    // Makes a new, active panel and (unless noNavigate) navigates it; false
    // when no panel was made (the host has reported why).
    virtual bool AddWebBrowser(std::int16_t& newPanel, const std::string& url, const std::string& headers,
                               bool noNavigate) = 0;
    // Gives the focus to the active panel's browser control.
    virtual void FocusActiveBrowser() = 0;

    // The main window's mode labels.
    virtual void SetModeDetail(const std::string& text, bool bold, bool italic) = 0;
    virtual void ClearModeTitle() = 0;
    virtual void ClearModeDetail() = 0;
    virtual void ShowRotationStatus() = 0;

    // The panel-loading notice frmStopLoad: shown modeless; its information
    // line; brought to the top of all windows; unloaded.
    virtual void ShowStopLoad() = 0;
    virtual void StopLoadInfoLabel(const std::string& text) = 0;
    virtual void StopLoadToTop() = 0;
    virtual void UnloadStopLoad() = 0;

    // The main window's form (owner for centring); null while it has none.
    virtual wxTopLevelWindow* MainForm() = 0;
};

inline IFeatureHost*& FeatureHostSlot() {
    static IFeatureHost* host = nullptr;
    return host;
}
// The host in place, or null.
inline IFeatureHost* FeatureHost() { return FeatureHostSlot(); }
// Puts a host in place (null: none); returns the one that was there.
inline IFeatureHost* SetFeatureHost(IFeatureHost* host) {
    IFeatureHost* old = FeatureHostSlot();
    FeatureHostSlot() = host;
    return old;
}

}  // namespace tabrelle
