// Sweepout's window: its controls, and that Yes and the close box change
// nothing while No runs the clean-up.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <filesystem>

#include "cleanup/uninstall/frmCleanup.h"
#include "cleanup/uninstall/sweepout_work.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace {

namespace fs = std::filesystem;

// Takes the place of the message boxes: it answers OK at once, so no test waits for a user, and
// keeps each text as "title: prompt".
class Recorder final : public winui::IPrompter {
public:
    int MsgBox(const std::string& prompt, unsigned, const std::string& title) override {
        seen.push_back(title + ": " + prompt);
        return winui::vbOK;
    }
    std::vector<std::string> seen;
};

// Sets up a small program folder and one registry value for the clean-up to remove, so a test can
// tell whether it ran.
class CleanupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureWxApp();
        sweepout::SetUpRegistryReports();
        // The previous prompter is kept and put back in TearDown, because rec_ is destroyed
        // together with the fixture.
        old_ = winui::SetPrompter(&rec_);
        ASSERT_EQ("6", tabrelle::SetRegStr("Software\\Corvalen\\Tabrelle\\Setup", "WipeDefs", "6", HKEY_CURRENT_USER, true));
        fs::create_directories(program_ / "help");
        testsupport::WriteFile(program_ / "Tabrelle.manifest", "Tabrelle.manifest\nSweepout\nhelp\nOv_Deleter\n");
        testsupport::WriteFile(program_ / "Ov_Deleter", "x");
    }
    void TearDown() override { winui::SetPrompter(old_); }

    sweepout::frmCleanup* Open() {
        auto* form = new sweepout::frmCleanup(program_.string());
        form->Form_Load();
        // Reset here because a test may open a second window after the first was destroyed.
        destroyed_ = false;
        form->Bind(wxEVT_DESTROY, [this, form](wxWindowDestroyEvent& e) {
            // Destroy events of child controls also travel up to the form, so only the event sent
            // by the form itself counts.
            if (e.GetEventObject() == form) destroyed_ = true;
            e.Skip();
        });
        testsupport::PumpUntil([form] { return form->IsShownOnScreen(); }, 5000);
        return form;
    }
    void Click(wxButton* b) {
        wxCommandEvent ev(wxEVT_BUTTON, b->GetId());
        ev.SetEventObject(b);
        // Delivers the click straight to the button's handlers, so the whole clean-up has run when
        // this returns. The window is deleted later from the event loop, which is why the next
        // line pumps events.
        b->GetEventHandler()->ProcessEvent(ev);
        testsupport::PumpUntil([this] { return destroyed_; }, 5000);
    }
    // True only while the registry value and all three file entries are still there, so removing
    // any one of them shows.
    bool NothingTouched() {
        return tabrelle::GetRegStr("Software\\Corvalen\\Tabrelle\\Setup", "WipeDefs", HKEY_CURRENT_USER, true, "") ==
                   "6" &&
               fs::exists(program_ / "Ov_Deleter") && fs::exists(program_ / "help") &&
               fs::exists(program_ / "Tabrelle.manifest");
    }

    testsupport::TempDir tmp_;
    // Built from tmp_, so it must stay declared after it.
    fs::path program_ = tmp_ / "program";
    Recorder rec_;
    winui::IPrompter* old_ = nullptr;
    bool destroyed_ = false;
};

TEST_F(CleanupWindow, AsksWithNoLeftOfYesAndYesFocusedButNotDefault) {
    auto* form = Open();
    EXPECT_EQ("Tabrelle Uninstall Cleanup", form->GetTitle());
    EXPECT_EQ("Keep Program Settings and Configuration Files?", form->Label1->GetLabel());
    EXPECT_EQ(0, form->Label2->GetLabel().Find("You have selected to uninstall Tabrelle.  If you plan"));
    EXPECT_EQ("No", form->cbNO->GetLabel());
    EXPECT_EQ("Yes", form->cbYes->GetLabel());
    // No's right edge may touch Yes's left edge but not pass it.
    EXPECT_LT(form->cbNO->GetScreenPosition().x + form->cbNO->GetSize().x, form->cbYes->GetScreenPosition().x + 1);
    EXPECT_EQ(form->cbYes, wxWindow::FindFocus());
    EXPECT_NE(form->cbYes, form->GetDefaultItem());
    // The labels and picture lie above the buttons, nothing overlapping them.
    EXPECT_LT(form->Label2->GetScreenRect().GetBottom(), form->cbYes->GetScreenRect().GetTop());
    form->Destroy();
    testsupport::PumpUntil([this] { return destroyed_; }, 5000);
}

TEST_F(CleanupWindow, YesAndCloseBoxTouchNothing) {
    auto* form = Open();
    Click(form->cbYes);
    EXPECT_TRUE(destroyed_);
    EXPECT_TRUE(NothingTouched());

    form = Open();
    // Nothing is running, so the close handler does not veto and the window goes away without a
    // clean-up.
    form->Close();
    testsupport::PumpUntil([this] { return destroyed_; }, 5000);
    EXPECT_TRUE(destroyed_);
    EXPECT_TRUE(NothingTouched());
    EXPECT_TRUE(rec_.seen.empty());
}

TEST_F(CleanupWindow, NoCleansUpAndCloses) {
    auto* form = Open();
    Click(form->cbNO);
    EXPECT_TRUE(destroyed_);
    EXPECT_EQ("", tabrelle::GetRegStr("Software\\Corvalen\\Tabrelle\\Setup", "WipeDefs", HKEY_CURRENT_USER, true, ""));
    EXPECT_FALSE(fs::exists(program_ / "Ov_Deleter"));
    EXPECT_FALSE(fs::exists(program_ / "help"));
    ASSERT_FALSE(rec_.seen.empty());
    // Only the last message is checked, since the clean-up may show others before its closing one.
    EXPECT_EQ(0u, rec_.seen.back().find("Tabrelle Uninstall Cleanup: Removal Complete!\r\n"));
}

}  // namespace
