#pragma once
// The tip-of-the-day window.
#include <wx/dialog.h>

#include <functional>
#include <random>

class wxCheckBox;
class wxTextCtrl;

namespace tips {

class frmTip final : public wxDialog {
public:
    // unloadMe is raised at the end of the window's unload.
    explicit frmTip(std::function<void()> unloadMe);
    ~frmTip() override;

    void DisplayTip();
    // Closes the window: keeps the start-up choice when it changed, hides
    // the window and raises UnloadMe. Only the first call does anything.
    void Unload();
    bool IsUnloaded() const { return unloaded_; }
    // The owner lets go: a window without an owner frees itself once unloaded.
    void ForgetOwner() { unloadMe_ = nullptr; }

private:
    void OnClose(wxCloseEvent& e);

    std::function<void()> unloadMe_;
    bool startupFlag_ = true;
    bool unloaded_ = false;
    std::mt19937 rng_;
    wxTextCtrl* tbTip_ = nullptr;
    wxCheckBox* chkLoadTipsAtStartup_ = nullptr;
};

}  // namespace tips
