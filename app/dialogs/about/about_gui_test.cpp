// The About box, modal, with the real picture provider and push buttons,
// a recording main window, scripted message boxes and a temporary registry.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/dialogs/about/frmAbout.h"
#include "app/features/update/version.h"
#include "app/foundation/programstate.h"
#include "app/foundation/testdoubles.h"
#include "platform/registry/winreg.h"
#include "platform/testsupport/wxtest.h"

using namespace tabrelle;

namespace {

// Stands in for the main window: it logs URLs and counts sounds and copies, so a test reads what
// the box asked for after the box is gone. Its fixed system values produce the lbOS line that the
// first test expects.
class RecordingHost : public IAboutHost {
public:
    std::vector<std::string> opened;
    int sounds = 0, copies = 0;
    int OSPlatform() override { return 2; }
    float OSVersion() override { return 5.01f; }
    std::string OSBuild() override { return "6.1.0"; }
    void AddWebBrowser(const std::string& url) override { opened.push_back(url); }
    void PlayAboutSound() override { ++sounds; }
    void CopySupportInfo() override { ++copies; }
};

// Starts each test from default globals and an empty registry. Registering the picture provider is
// left to the tests, because the last one needs it absent.
class AboutBox : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::EnsureWxApp();
        // Closed before its file is removed, so that a database left open by an earlier test does
        // not go on serving the old contents. Removing a file that does not exist is no error.
        registry::CloseDatabase();
        std::filesystem::remove(registry::DatabasePath());
        Flags = ProgramFlags{};
        Flags.AppClosing = true;
        LastErrorMessage.clear();
        Settings = SettingsValues{};
        // The minor version keeps its default, which the first test expects to show as 0 in
        // 11.0.2.42.
        Settings.IEMajorVersion = 11;
        Settings.IEBuildNumber = 2;
        Settings.IESubBuildNumber = 42;
        // WininetText has no case for 2, so this yields "Invalid Code".
        WininetVersion = 2;
        SetPrompter(&prompter);
    }
    void TearDown() override {
        // The prompter is a member of the fixture and dies with it, so the global pointer has to
        // be dropped first.
        SetPrompter(nullptr);
        // The hook set by the menu test captures that test's locals by reference and must not
        // outlive it.
        frmAbout::PopupForTests = nullptr;
        testsupport::RunEventsFor(30);
    }
    // REGSVR and both module variables must be set in the environment, since their values go
    // straight into the command. A failed ASSERT leaves only this helper; the test that called it
    // carries on.
    static void Register() {
        for (const char* m : {"OVCB_MODULE", "PICTURES_MODULE"}) {
            const std::string cmd = std::string(std::getenv("REGSVR")) + " " + std::getenv(m) + " >/dev/null 2>&1";
            ASSERT_EQ(0, std::system(cmd.c_str())) << m;
        }
    }
    // Runs `steps` inside the box's modal loop; the box closes after them.
    void WithBox(std::function<void(frmAbout&)> steps) {
        // Declared before it is assigned, so that the lambda can capture it by reference and queue
        // itself again.
        std::function<void()> poll;
        poll = [&] {
            frmAbout* a = frmAbout::Open();
            // Open() already answers while the box is being built, so the steps also wait for
            // IsModal.
            if (a && a->IsModal()) {
                steps(*a);
                if (frmAbout::Open() && a->IsModal()) a->cmdOK_Click();
            } else {
                wxTheApp->CallAfter(poll);
            }
        };
        // Queued before ShowAbout, which blocks until the box closes; the poll then runs from the
        // modal loop. That blocking also keeps the locals captured by reference alive for as long
        // as they are used.
        wxTheApp->CallAfter(poll);
        frmAbout::ShowAbout(host);
        EXPECT_EQ(nullptr, frmAbout::Open());
    }
    static wxPoint Centre(frmAbout& a, const std::string& name) {
        const wxRect r = a.items.at(name).rect;
        return {r.x + r.width / 2, r.y + r.height / 2};
    }

    RecordingHost host;
    tabrelle::testing::ScriptedPrompter prompter;
};

TEST_F(AboutBox, ShowsTitleVersionsAndPlaysTheSoundOnce) {
    Register();
    WithBox([&](frmAbout& a) {
        EXPECT_EQ("About Tabrelle", a.GetTitle().utf8_string());
        // Built from the constants, so a new release number does not break the test.
        EXPECT_EQ("Version " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                      std::to_string(kVersionRevision),
                  a.items.at("lblVersion").text);
        EXPECT_EQ("Microsoft Internet Explorer Version = 11.0.2.42", a.items.at("lbMSIE").text);
        EXPECT_EQ("Microsoft Windows O/S: Platform = 2, Version = 5.01, Build = 6.1.0", a.items.at("lbOS").text);
        EXPECT_EQ("Wininet.dll version: Invalid Code", a.items.at("lbWinInetVersion").text);
        EXPECT_EQ("(Right-Click to copy information to Clipboard)", a.items.at("lbRightClick").text);
        EXPECT_EQ("We Would Like to Thank:", a.items.at("lbThanks").text);
        // The client area is the 480 x 400 picture; every line and button lies on it.
        const wxSize client = a.GetClientSize();
        // One pixel of slack covers the trip from pixels to twips and back.
        EXPECT_NEAR(480, client.x, 1);
        EXPECT_NEAR(400, client.y, 1);
        for (const auto& [name, item] : a.items) {
            SCOPED_TRACE(name);
            EXPECT_GE(item.rect.y, 0);
            // Image1 starts half a frame down. With a 4-pixel frame that is 2 pixels, so a
            // 400-pixel picture ends at row 401, just past the client area; the slack of 4 admits
            // it.
            EXPECT_LE(item.rect.GetBottom(), client.y + 4);
        }
        EXPECT_TRUE(a.cmdOK.Made());
        EXPECT_EQ("System Info", a.cmdSysInfo.Caption());
        EXPECT_LT(a.cmdOK.Window()->GetPosition().y, a.cmdSysInfo.Window()->GetPosition().y);
        EXPECT_EQ(1, host.sounds);
    });
    // A picture that failed to load would have left its report here.
    EXPECT_TRUE(LastErrorMessage.empty()) << LastErrorMessage;
}

TEST_F(AboutBox, PointerHighlightsAndClicksOpenTheCreditedSites) {
    Register();
    WithBox([&](frmAbout& a) {
        a.MouseMoveAt(Centre(a, "Label1"));
        EXPECT_TRUE(a.hover.label1Blue);
        EXPECT_EQ("Click to visit Pellwright Design", a.surface->GetToolTipText().utf8_string());
        a.MouseMoveAt(Centre(a, "lbRMK"));
        // Moving straight from one label to the other must swap the blue, with no step over the
        // About picture between them.
        EXPECT_FALSE(a.hover.label1Blue);
        EXPECT_TRUE(a.hover.lbRMKBlue);
        a.MouseMoveAt(Centre(a, "ImgPellwright"));
        EXPECT_TRUE(a.hover.pictureRed);
        a.MouseMoveAt(Centre(a, "lbThanks"));  // a line without hover effect changes nothing
        EXPECT_TRUE(a.hover.pictureRed);
        EXPECT_TRUE(a.surface->GetToolTipText().empty());
        // A spot near the corner, because the middle of Image1 may lie under a text line, which
        // ControlAt would find first.
        a.MouseMoveAt(a.items.at("Image1").rect.GetPosition() + wxPoint(5, 5));
        EXPECT_FALSE(a.hover.pictureRed || a.hover.label1Blue || a.hover.lbRMKBlue);

        a.LeftDownAt(Centre(a, "Label1"));
        a.LeftDownAt(Centre(a, "ImgPellwright"));
        a.LeftDownAt(Centre(a, "lbRMK"));
        // The fourth click hits plain text and must open nothing, hence three URLs below.
        a.LeftDownAt(Centre(a, "lbOS"));
    });
    const std::vector<std::string> expected = {kIconCreditURL, kIconCreditURL, kSiteCreditURL};
    EXPECT_EQ(expected, host.opened);
}

TEST_F(AboutBox, CopyMenuOnlyOnThePicturesAndInformationLines) {
    Register();
    WithBox([&](frmAbout& a) {
        int popups = 0;
        // Takes the place of the real popup, which would wait for a user to choose.
        frmAbout::PopupForTests = [&](wxMenu& menu) {
            ++popups;
            ASSERT_EQ(1u, menu.GetMenuItemCount());
            EXPECT_EQ("Copy Information to Clipboard", menu.FindItemByPosition(0)->GetItemLabelText().utf8_string());
            // Choosing the item.
            wxCommandEvent pick(wxEVT_MENU, menu.FindItemByPosition(0)->GetId());
            // The item's own id is used because the constant is private to the form's source; the
            // box, not the panel, has the handler bound.
            a.HandleWindowEvent(pick);
        };
        for (const char* name : {"Image1", "ImgPellwright", "Label1", "lbRMK", "lblDisclaimer", "lblVersion", "lbMSIE",
                                 "lbOS", "lbRightClick", "lbWinInetVersion"}) {
            SCOPED_TRACE(name);
            const int before = popups;
            a.RightDownAt(std::string(name) == "Image1" ? a.items.at("Image1").rect.GetPosition() + wxPoint(5, 5)
                                                        : Centre(a, name));
            EXPECT_EQ(before + 1, popups);
        }
        // No count is checked here; an unwanted menu would show up in the total of 10 below.
        a.RightDownAt(Centre(a, "lbThanks"));
        // Right button on a push button goes to the button, not to the box.
        wxMouseEvent right(wxEVT_RIGHT_DOWN);
        // Mouse events do not travel up to parent windows, so neither the panel nor the box sees
        // these two.
        a.cmdOK.Window()->HandleWindowEvent(right);
        a.cmdSysInfo.Window()->HandleWindowEvent(right);
        EXPECT_EQ(10, popups);
    });
    EXPECT_EQ(10, host.copies);
}

TEST_F(AboutBox, SystemInfoWithoutAProgramSaysSo) {
    Register();
    // The fresh registry names no program, so the path is empty, StartProgram refuses it and the
    // message follows.
    WithBox([&](frmAbout& a) { a.StartSysInfo(); });
    ASSERT_EQ(1u, prompter.shown.size());
    EXPECT_EQ("System Information Is Unavailable At This Time", prompter.shown[0].prompt);
    EXPECT_EQ(static_cast<int>(vbOKOnly), prompter.shown[0].style);
}

TEST_F(AboutBox, WithoutThePictureProviderItIsReportedAndStillWorks) {
    // Register is not called, so loading the pictures fails and blank ones take their place. The
    // layout still gives lbRMK a rectangle that can be clicked.
    WithBox([&](frmAbout& a) {
        EXPECT_EQ("Wininet.dll version: Invalid Code", a.items.at("lbWinInetVersion").text);
        a.LeftDownAt(Centre(a, "lbRMK"));
    });
    // Only the start of the report is compared; the error's description follows it.
    EXPECT_NE(std::string::npos, LastErrorMessage.find("About: Form_Load Module.\r\nError #: 429")) << LastErrorMessage;
    EXPECT_EQ(std::vector<std::string>{kSiteCreditURL}, host.opened);
}

}  // namespace
