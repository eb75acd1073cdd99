// The splash screen with the real picture provider, under the toolkit.
#include <gtest/gtest.h>

#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>

#include "app/dialogs/splash/frmSplash.h"
#include "app/features/update/version.h"
#include "app/foundation/programstate.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/wxtest.h"
#include "platform/winui/window.h"

using namespace tabrelle;

namespace {

// Every test starts from a removed registry database and default flags, AppClosing aside, so a
// test that needs the picture provider has to call Register itself.
class Splash : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureWxApp();
        // The database is closed before its file is removed, so that the next registry access
        // starts afresh.
        registry::CloseDatabase();
        std::filesystem::remove(registry::DatabasePath());
        Flags = ProgramFlags{};
        Flags.AppClosing = true;
        LastErrorMessage.clear();
    }
    void TearDown() override {
        frmSplash::KillSplash();
        // Events run after the closing so that a window whose deletion is deferred is gone before
        // the next test.
        testsupport::RunEventsFor(30);
    }
    static void Register() {
        const std::string cmd =
            std::string(std::getenv("REGSVR")) + " " + std::getenv("PICTURES_MODULE") + " >/dev/null 2>&1";
        // The command's output is discarded, so its exit status is the only sign of failure.
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
};

TEST_F(Splash, LoadShowsItOnTopCentredWithPictureAndVersion) {
    Register();
    frmSplash* s = frmSplash::Load();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->IsShown());
    EXPECT_TRUE(winui::IsTopMost(s));
    EXPECT_EQ(250, s->picture.GetWidth());
    EXPECT_EQ("Loading...", s->lblProductName->GetLabel().utf8_string());
    EXPECT_EQ("Version: " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                  std::to_string(kVersionRevision),
              s->lblVersion->GetLabel().utf8_string());
    // "Loading..." right-aligned, the version at the bottom left, all on the form.
    const wxSize client = s->GetClientSize();
    EXPECT_GT(client.x, 250);
    EXPECT_GT(client.y, 200);
    EXPECT_LE(s->lblProductName->GetRect().GetRight(), client.x);
    // Only the half of the form is checked, because the exact position depends on the label's
    // measured width.
    EXPECT_GT(s->lblProductName->GetPosition().x, client.x / 2);
    EXPECT_LE(s->lblVersion->GetRect().GetBottom(), client.y);
    EXPECT_GT(s->lblVersion->GetPosition().y, client.y / 2);
    // A failure while loading ends up in this message and not in an exception, so it is checked as
    // well.
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
}

TEST_F(Splash, AnyKeyClosesItAndKillSplashThenDoesNothing) {
    Register();
    frmSplash* s = frmSplash::Load();
    // The weak reference turns null when the window is deleted. That tells closing, after which
    // Loaded is null at once, from deletion, which is checked after events have run.
    wxWeakRef<wxFrame> ref(s);
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = 'q';
    s->HandleWindowEvent(key);
    EXPECT_EQ(nullptr, frmSplash::Loaded());
    testsupport::RunEventsFor(30);
    EXPECT_FALSE(ref);
    frmSplash::KillSplash();
    EXPECT_EQ(nullptr, frmSplash::Loaded()) << "never re-created";
}

TEST_F(Splash, ClickOnThePictureClosesIt) {
    Register();
    frmSplash* s = frmSplash::Load();
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    // The point lies 5 pixels inside the picture's top left corner; the event goes straight to the
    // panel, so the real pointer plays no part.
    click.SetPosition(s->pictureRect.GetPosition() + wxPoint(5, 5));
    click.SetEventObject(s->imgLogo);
    s->imgLogo->HandleWindowEvent(click);
    EXPECT_EQ(nullptr, frmSplash::Loaded());
}

TEST_F(Splash, MissingPictureProviderIsReportedAndNothingShows) {
    // Nothing registered in this fresh registry.
    frmSplash* s = frmSplash::Load();
    // Load still returns a window when its loading fails; the window stays hidden but loaded until
    // KillSplash.
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->IsShown());
    // The match ends after the error number, so the description's wording doesn't matter here.
    EXPECT_NE(std::string::npos, LastErrorMessage.find("Splash: Form_Load Module.\r\nError #: 429\r\n"))
        << LastErrorMessage;
    frmSplash::KillSplash();
    EXPECT_EQ(nullptr, frmSplash::Loaded());
}

}  // namespace
