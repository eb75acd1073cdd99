/*
 * Passes the feature windows' requests on to the panel functions and to the main form, holding no
 * state of its own beyond the form reference. Panel calls go to the program-wide functions, with
 * strings wrapped as Variants; labels and the loading notice go straight to the form.
 */
#include "app/mainwindow/formfeaturehost.h"

#include "app/mainwindow/formpanelhost.h"
#include "app/mainwindow/frmVelmora.h"
#include "app/panels/panel_registry.h"

namespace tabrelle {

std::int16_t FormFeatureHost::ActivePanel() { return Panels.ActivePanel; }

void FormFeatureHost::NavigatePanel(std::int16_t& panel, const std::string& url, bool flag1, bool flag2,
                                    const std::string& headers) {
    // The namespace is spelled out because the bare name would find this member instead of the
    // free function.
    tabrelle::NavigatePanel(panel, Variant(url), flag1, flag2, Variant(headers));
}

bool FormFeatureHost::AddWebBrowser(std::int16_t& newPanel, const std::string& url, const std::string& headers,
                                    bool noNavigate) {
    return tabrelle::AddWebBrowser(newPanel, Variant(url), Variant(headers), noNavigate);
}

void FormFeatureHost::FocusActiveBrowser() {
    // A negative panel number turns into a huge size_t here, so the one comparison below rejects
    // it too.
    const auto a = static_cast<size_t>(Panels.ActivePanel);
    if (a < Panels.MapArray.size()) form_.PanelHostImpl().FocusBrowser(Panels.MapArray[a]);
}

void FormFeatureHost::SetModeDetail(const std::string& text, bool bold, bool italic) {
    form_.SetModeDetail(text, bold, italic);
}
void FormFeatureHost::ClearModeTitle() { form_.ClearModeTitle(); }
void FormFeatureHost::ClearModeDetail() { form_.SetModeDetail("", false, false); }
void FormFeatureHost::ShowRotationStatus() { tabrelle::ShowRotationStatus(); }
void FormFeatureHost::ShowStopLoad() { form_.ShowStopLoad(); }
void FormFeatureHost::StopLoadInfoLabel(const std::string& text) { form_.StopLoadInfoLabel(text); }
void FormFeatureHost::StopLoadToTop() { form_.StopLoadToTop(); }
void FormFeatureHost::UnloadStopLoad() { form_.UnloadStopLoad(); }
wxTopLevelWindow* FormFeatureHost::MainForm() { return &form_; }

}  // namespace tabrelle
