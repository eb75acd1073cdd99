#pragma once
// The main window as the feature windows' host (favourites, history): the
// panel calls they make and the form's mode labels and loading notice.
#include "app/features/host/feature_host.h"

namespace tabrelle {

class frmVelmora;

class FormFeatureHost final : public IFeatureHost {
public:
    explicit FormFeatureHost(frmVelmora& form) : form_(form) {}
    std::int16_t ActivePanel() override;
    void NavigatePanel(std::int16_t& panel, const std::string& url, bool flag1, bool flag2,
                       const std::string& headers) override;
    bool AddWebBrowser(std::int16_t& newPanel, const std::string& url, const std::string& headers,
                       bool noNavigate) override;
    void FocusActiveBrowser() override;
    void SetModeDetail(const std::string& text, bool bold, bool italic) override;
    void ClearModeTitle() override;
    void ClearModeDetail() override;
    void ShowRotationStatus() override;
    void ShowStopLoad() override;
    void StopLoadInfoLabel(const std::string& text) override;
    void StopLoadToTop() override;
    void UnloadStopLoad() override;
    wxTopLevelWindow* MainForm() override;

private:
    frmVelmora& form_;
};

}  // namespace tabrelle
